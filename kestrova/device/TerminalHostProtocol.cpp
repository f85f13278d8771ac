/*
 * Turns typed values into length-prefixed frames and back. A writer gathers the payload behind
 * four reserved bytes, which finish() fills in as its last step; on the receiving side
 * frameLength() checks those bytes, and a reader then walks the payload with one cursor. Frames
 * carry no field names or types, so the write and read methods must keep the same field order and
 * change together.
 */
#include "device/TerminalHostProtocol.h"

namespace kestrova::host {

FrameWriter::FrameWriter() : bytes_(4, '\0') {}

void FrameWriter::u8(std::uint8_t value) {
    bytes_.push_back(static_cast<char>(value));
}

void FrameWriter::i32(std::int32_t value) {
    // The shifts work on the unsigned form, so negative numbers keep their bits: -2 becomes
    // 0xFFFFFFFE and goes out as FE FF FF FF.
    const auto bits = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<char>(bits >> shift));
}

void FrameWriter::text(std::string_view value) {
    // A longer text is cut here because the reader refuses a length above kMaxText, and the whole
    // frame with it.
    if (value.size() > kMaxText) value = value.substr(0, kMaxText);
    i32(static_cast<std::int32_t>(value.size()));
    bytes_.append(value);
}

void FrameWriter::record(const LogRecord& r) {
    for (const std::int32_t v : {r.terminalMachineNumber, r.person, r.enrolMachineNumber,
                                 r.verifyCode, r.year, r.month, r.day, r.hour, r.minute, r.second})
        i32(v);
}

void FrameWriter::user(const UserEntry& u) {
    for (const std::int32_t v : {u.person, u.machineNumber, u.backup, u.privilege, u.enabled})
        i32(v);
}

void FrameWriter::templ(const TemplateArray& t) {
    for (const std::int32_t v : t) i32(v);
}

void FrameWriter::failure(Status status, std::string_view text) {
    u8(static_cast<std::uint8_t>(status));
    this->text(text);
}

std::string FrameWriter::finish() {
    // The reserved bytes do not count: a frame with a single u8 is 5 bytes long and carries the
    // length 1.
    const std::size_t length = bytes_.size() - 4;
    if (length == 0 || length > kMaxFrame)
        throw MalformedFrame("çerçeve uzunluğu sınırların dışında");
    for (int i = 0; i < 4; ++i)
        bytes_[static_cast<std::size_t>(i)] = static_cast<char>(length >> (8 * i));
    // The buffer leaves with its reserved bytes, so a writer serves for one frame only.
    return std::move(bytes_);
}

std::uint32_t frameLength(const char* header) {
    std::uint32_t length = 0;
    // Without the step through unsigned char, a byte from 0x80 up could be sign-extended and set
    // the higher bits of the length.
    for (int i = 0; i < 4; ++i)
        length |= static_cast<std::uint32_t>(static_cast<unsigned char>(header[i])) << (8 * i);
    if (length == 0 || length > kMaxFrame)
        throw MalformedFrame("çerçeve uzunluğu sınırların dışında");
    return length;
}

std::string_view FrameReader::take(std::size_t n) {
    // at_ never passes the size, so the subtraction cannot wrap; a throw leaves the cursor where
    // it was.
    if (bytes_.size() - at_ < n) throw MalformedFrame("çerçeve eksik");
    const std::string_view piece = std::string_view(bytes_).substr(at_, n);
    at_ += n;
    return piece;
}

std::uint8_t FrameReader::u8() {
    return static_cast<std::uint8_t>(take(1)[0]);
}

bool FrameReader::flag() {
    const std::uint8_t value = u8();
    if (value > 1) throw MalformedFrame("evet/hayır değeri sınırların dışında");
    return value == 1;
}

std::int32_t FrameReader::i32() {
    const std::string_view piece = take(4);
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= static_cast<std::uint32_t>(
                    static_cast<unsigned char>(piece[static_cast<std::size_t>(i)]))
                << (8 * i);
    return static_cast<std::int32_t>(bits);
}

std::string FrameReader::text() {
    const std::int32_t length = i32();
    if (length < 0 || static_cast<std::uint32_t>(length) > kMaxText)
        throw MalformedFrame("metin uzunluğu sınırların dışında");
    return std::string(take(static_cast<std::size_t>(length)));
}

LogRecord FrameReader::record() {
    LogRecord r;
    for (std::int32_t* v :
         {&r.terminalMachineNumber, &r.person, &r.enrolMachineNumber, &r.verifyCode, &r.year,
          &r.month, &r.day, &r.hour, &r.minute, &r.second})
        *v = i32();
    return r;
}

UserEntry FrameReader::user() {
    UserEntry u;
    for (std::int32_t* v : {&u.person, &u.machineNumber, &u.backup, &u.privilege, &u.enabled})
        *v = i32();
    return u;
}

TemplateArray FrameReader::templ() {
    TemplateArray t{};
    for (std::int32_t& v : t) v = i32();
    return t;
}

Status FrameReader::status() {
    const std::uint8_t value = u8();
    // OtherFailure has to stay the highest code, or this bound must move with the enum.
    if (value > static_cast<std::uint8_t>(Status::OtherFailure))
        throw MalformedFrame("durum kodu sınırların dışında");
    return static_cast<Status>(value);
}

void FrameReader::end() const {
    if (at_ != bytes_.size()) throw MalformedFrame("çerçevede değerlerden sonra fazla bayt var");
}

}  // namespace kestrova::host
