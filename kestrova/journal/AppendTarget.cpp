#include "journal/AppendTarget.h"

#include <cerrno>
#include <chrono>
#include <thread>

#include "support/Error.h"
#include "support/Files.h"

namespace kestrova {
namespace {

std::size_t pieceSize = 1 << 20;

[[noreturn]] void fail(const std::string& path, const char* what, int err) {
    throw Error("'" + path + "' dosyası" + what + systemReason(err));
}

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

std::string folderOf(const std::string& path) {
    return fromPath(toPath(path).parent_path());
}

}  // namespace

void appendLineEncoding(std::string& out, std::string_view line, bool breakBefore) {
    if (breakBefore) out += "\r\n";
    out += line;
    if (!breakBefore) out += "\r\n";
}

std::string fileBusyText(const std::string& path) {
    return "'" + path +
           "' dosyası başka bir aktarım tarafından kullanılıyor (aynı dosyaya yazan başka bir "
           "program klasörü). Bitmesini bekleyip yeniden deneyin";
}

void AppendTarget::setPieceSize(std::size_t bytes) {
    pieceSize = bytes;
}

AppendTarget::AppendTarget(std::string path, long long waitMs)
    : path_(std::move(path)), waitMs_(waitMs) {
    open();
    buffer_.reserve(pieceSize + 256);
}

AppendTarget::~AppendTarget() = default;

void AppendTarget::open() {
    FileIdentity before;
    const bool existed = fileSystem().identityOf(path_, before) == 0;
    std::unique_ptr<FileSystem::File> file;
    if (const int err = fileSystem().open(path_, FileSystem::Open::Append, file))
        fail(path_, " oluşturulamıyor: ", err);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs_);
    for (;;) {
        const int err = file->tryLockForWriting();
        if (err == 0) break;
        if (err != EWOULDBLOCK) fail(path_, "na yazılamıyor: ", err);
        if (std::chrono::steady_clock::now() >= deadline) throw Error(fileBusyText(path_));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (const int err = file->identity(identity_)) fail(path_, " okunamıyor: ", err);
    // A file made here: its name goes to the disk now, before any line is trusted to it.
    if (!existed)
        if (const int err = fileSystem().syncFolder(folderOf(path_)))
            fail(path_, " oluşturulamıyor: ", err);
    file_ = std::move(file);
    measureNow();
}

void AppendTarget::measureNow() {
    if (const int err = file_->size(size_)) fail(path_, " okunamıyor: ", err);
    std::string last;
    if (size_ > 0)
        if (const int err = file_->readAt(size_ - 1, 1, last)) fail(path_, " okunamıyor: ", err);
    endsWithBreak_ = last.empty() || last[0] == '\r' || last[0] == '\n';
    bufferStart_ = measuredAt_ = size_;
}

void AppendTarget::measure() {
    writePending();
    FileIdentity named;
    const int err = fileSystem().identityOf(path_, named);
    if (err != 0 && err != ENOENT) fail(path_, " okunamıyor: ", err);
    if (err == ENOENT || !(named == identity_)) {
        // Renamed or removed since: the lines go to the file that the path names now. The lock on
        // the old file goes with its handle.
        file_->close();
        open();
        return;
    }
    measureNow();
}

void AppendTarget::writePending() {
    if (written_ < buffer_.size()) {
        std::size_t wrote = 0;
        const int err = file_->write(std::string_view(buffer_).substr(written_), wrote);
        written_ += wrote;
        size_ += static_cast<std::int64_t>(wrote);
        if (err != 0) fail(path_, "na yazılamıyor: ", err);
        file_->startWriteback();  // on its way to the disk while the next piece is made
    }
    bufferStart_ += static_cast<std::int64_t>(buffer_.size());
    buffer_.clear();
    written_ = 0;
}

void AppendTarget::addLines(std::string_view lines) {
    if (!endsWithBreak_) {
        // CR LF goes before each line here: line by line.
        for (std::size_t at = 0; at < lines.size();) {
            const std::size_t end = lines.find("\r\n", at);
            appendLineEncoding(buffer_, lines.substr(at, end - at), true);
            at = end + 2;
            if (buffer_.size() >= pieceSize) writePending();
        }
        return;
    }
    // In this file's form already: in pieces of whole lines; a large piece goes to the file as
    // it is, without a copy.
    while (!lines.empty()) {
        std::size_t take = lines.size();
        if (take > pieceSize) {
            const std::size_t at = lines.rfind("\r\n", pieceSize);
            take = at == std::string_view::npos ? lines.find("\r\n") + 2 : at + 2;
        }
        if (buffer_.empty() && take >= pieceSize / 2) {
            writeDirectly(lines.substr(0, take));
        } else {
            buffer_.append(lines.substr(0, take));
            if (buffer_.size() >= pieceSize) writePending();
        }
        lines.remove_prefix(take);
    }
}

void AppendTarget::writeDirectly(std::string_view piece) {
    std::size_t wrote = 0;
    const int err = file_->write(piece, wrote);
    size_ += static_cast<std::int64_t>(wrote);
    if (err != 0) {
        // As if the piece had been collected first: what reached the file is known, and the
        // rest follows it or is cut with it.
        buffer_.assign(piece);
        written_ = wrote;
        fail(path_, "na yazılamıyor: ", err);
    }
    file_->startWriteback();
    bufferStart_ += static_cast<std::int64_t>(piece.size());
}

void AppendTarget::flush() {
    writePending();
    if (const int err = file_->sync()) fail(path_, "na yazılamıyor: ", err);
}

void AppendTarget::requireUnchanged() const {
    std::int64_t now = 0;
    if (const int err = file_->size(now)) fail(path_, " okunamıyor: ", err);
    if (now != size_)
        throw Error("'" + path_ + "' dosyası başka bir program tarafından değiştirildi");
}

void AppendTarget::cutToWholeLines() noexcept {
    const std::int64_t end = bufferStart_ + static_cast<std::int64_t>(lastWholeLineEnd(
                                                buffer_, written_, !endsWithBreak_));
    buffer_.clear();
    written_ = 0;
    bufferStart_ = end;
    try {
        // Only its own bytes: a file that someone else wrote to since is left to the recovery.
        requireUnchanged();
        if (size_ > end && end >= measuredAt_) {
            if (const int err = file_->truncate(end)) fail(path_, "na yazılamıyor: ", err);
            size_ = end;
        }
        file_->sync();
    } catch (...) {
        // The next run's recovery cuts what is left (the run's entry still names this file).
    }
}

std::string AppendTarget::readFrom(std::int64_t offset) const {
    std::string out;
    if (offset >= size_) return out;
    if (const int err = file_->readAt(offset, static_cast<std::size_t>(size_ - offset), out))
        fail(path_, " okunamıyor: ", err);
    if (static_cast<std::int64_t>(out.size()) != size_ - offset)
        throw Error("'" + path_ + "' dosyası okunamıyor: dosya okunurken kısaldı");
    return out;
}

void AppendTarget::cutTail(std::int64_t size) {
    requireUnchanged();
    if (size >= size_) return;
    if (const int err = file_->truncate(size)) fail(path_, "na yazılamıyor: ", err);
    size_ = size;
    if (const int err = file_->sync()) fail(path_, "na yazılamıyor: ", err);
    measureNow();
}

}  // namespace kestrova
