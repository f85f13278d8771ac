#include "transfer/LineSink.h"

namespace kestrova {
namespace {

std::size_t pieceSize = 1 << 20;

// The end of the last whole line among the first `written` bytes of `buffer`, which holds whole
// line encodings from its start.
std::size_t lastWholeLineEnd(std::string_view buffer, std::size_t written, bool breakBefore) {
    if (written >= buffer.size()) return buffer.size();
    if (breakBefore) {
        // "\r\nL1\r\nL2": a line ends where the next CR LF starts.
        const std::size_t at = buffer.rfind("\r\n", written);
        return at == std::string_view::npos ? 0 : at;
    }
    // "L1\r\nL2\r\n": a line ends after its CR LF.
    if (written < 2) return 0;
    const std::size_t at = buffer.rfind("\r\n", written - 2);
    return at == std::string_view::npos ? 0 : at + 2;
}

}  // namespace

void appendLineEncoding(std::string& out, std::string_view line, bool breakBefore) {
    if (breakBefore) out += "\r\n";
    out += line;
    if (!breakBefore) out += "\r\n";
}

void LineSink::setPieceSize(std::size_t bytes) {
    pieceSize = bytes;
}

LineSink::LineSink(const std::string& path)
    : file_(path),
      endsWithBreak_(file_.initialLastByte() < 0 || file_.initialLastByte() == '\r' ||
                     file_.initialLastByte() == '\n'),
      bufferStart_(file_.size()) {
    buffer_.reserve(pieceSize + 256);
}

void LineSink::writePending() {
    if (written_ < buffer_.size()) {
        const std::int64_t before = file_.size();
        try {
            file_.write(std::string_view(buffer_).substr(written_));
        } catch (...) {
            written_ += static_cast<std::size_t>(file_.size() - before);
            throw;
        }
    }
    bufferStart_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
    written_ = 0;
}

void LineSink::add(std::string_view line) {
    appendLineEncoding(buffer_, line, !endsWithBreak_);
    if (buffer_.size() >= pieceSize) writePending();
}

void LineSink::addLines(std::string_view lines) {
    if (!endsWithBreak_) {
        // CR LF goes before each line here: line by line.
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find("\r\n", at);
            add(lines.substr(at, end - at));
            at = end + 2;
        }
        return;
    }
    // In this file's form already: in pieces of whole lines.
    while (!lines.empty()) {
        std::size_t take = lines.size();
        if (take > pieceSize) {
            const std::size_t at = lines.rfind("\r\n", pieceSize);
            take = at == std::string_view::npos ? lines.find("\r\n") + 2 : at + 2;
        }
        buffer_.append(lines.substr(0, take));
        lines.remove_prefix(take);
        if (buffer_.size() >= pieceSize) writePending();
    }
}

void LineSink::flush() {
    writePending();
    file_.sync();
}

void LineSink::cutToWholeLines() noexcept {
    const std::int64_t end = bufferStart_ + static_cast<std::int64_t>(lastWholeLineEnd(
                                                buffer_, written_, !endsWithBreak_));
    buffer_.clear();
    written_ = 0;
    bufferStart_ = end;
    try {
        if (file_.size() > end) file_.truncate(end);
        file_.sync();
    } catch (...) {
        // The next run's recovery cuts what is left (the run journal still names this file).
    }
}

}  // namespace kestrova
