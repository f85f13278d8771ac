#include "transfer/LineSink.h"

namespace kestrova {

LineSink::LineSink(const std::string& path)
    : file_(path),
      endsWithBreak_(file_.initialLastByte() < 0 || file_.initialLastByte() == '\r' ||
                     file_.initialLastByte() == '\n') {
    buffer_.reserve(kWriteSize + 256);
}

void LineSink::add(std::string_view line) {
    if (!endsWithBreak_) buffer_ += "\r\n";
    buffer_ += line;
    if (endsWithBreak_) buffer_ += "\r\n";
    if (buffer_.size() >= kWriteSize) {
        file_.write(buffer_);
        buffer_.clear();
    }
}

void LineSink::flush() {
    if (!buffer_.empty()) {
        file_.write(buffer_);
        buffer_.clear();
    }
    file_.sync();
}

}  // namespace kestrova
