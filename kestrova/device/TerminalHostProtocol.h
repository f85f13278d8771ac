#pragma once
// What the program and a terminal's host process (kestrova-cihaz) say to each other over the
// host's standard input and output.
//
// The host starts with one line, kHelloLine, then a frame with the outcome of creating its
// control: status Ok and ReadMark (u8), or a failure. After that every request of the program is
// one frame and every reply one frame, in turn. A frame is its payload's length (u32, little
// endian, 1 to kMaxFrame) and the payload. Numbers are i32 little endian, flags u8, texts a u32
// length (at most kMaxText) and UTF-8 bytes.
//   request: Op, then the operation's inputs in the order of DeviceControl's parameters;
//   reply:   Status; Ok: the result (u8) and the outputs in their order; DeviceFailure or
//            OtherFailure: the text.
// FetchLogRecords and FetchUsers (inputs m and the largest count) reply Ok, the count n, n
// entries, then how the batch ended: Full (more may follow), False (the call answered false;
// that call's outputs follow) or a failure status and its text, raised by the call after the
// n entries.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "device/DeviceControl.h"

namespace kestrova::host {

inline constexpr std::string_view kHelloLine = "kestrova-cihaz 1\n";
inline constexpr std::uint32_t kMaxFrame = 1u << 20;
inline constexpr std::uint32_t kMaxText = 64u * 1024;
// Entries per batch: far below kMaxFrame (a log record is 40 bytes).
inline constexpr std::int32_t kBatchSize = 4000;

enum class Op : std::uint8_t {
    ConnectNetwork = 1,
    ConnectSerial,
    Disconnect,
    EnableDevice,
    GetDeviceStatus,
    LoadLogRecords,
    FetchLogRecords,
    ClearLogRecords,
    LoadUserList,
    FetchUsers,
    SetUserPrivilege,
    GetDeviceTime,
    SetDeviceTime,
    ReadEnrollment,
    WriteEnrollment,
    SetReadMark,
};

enum class Status : std::uint8_t { Ok = 0, DeviceFailure = 1, OtherFailure = 2 };
enum class BatchEnd : std::uint8_t { Full = 0, False = 1, Failure = 2 };

// A frame that breaks the rules above: too long, cut short, an unknown code.
class MalformedFrame : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Builds one frame.
class FrameWriter {
  public:
    FrameWriter();
    void u8(std::uint8_t value);
    void i32(std::int32_t value);
    void text(std::string_view value);
    void record(const LogRecord& r);
    void user(const UserEntry& u);
    void templ(const TemplateArray& t);
    void failure(Status status, std::string_view text);
    // The frame with its length in front. Throws MalformedFrame when it would be too long.
    std::string finish();

  private:
    std::string bytes_;
};

// Reads one frame's payload; every read past its end, or a value out of its range, throws
// MalformedFrame.
class FrameReader {
  public:
    explicit FrameReader(std::string payload) : bytes_(std::move(payload)) {}
    std::uint8_t u8();
    bool flag();
    std::int32_t i32();
    std::string text();
    LogRecord record();
    UserEntry user();
    TemplateArray templ();
    Status status();
    // Throws MalformedFrame unless every byte was read.
    void end() const;

  private:
    std::string_view take(std::size_t n);
    std::string bytes_;
    std::size_t at_ = 0;
};

// The payload length in a frame's first four bytes; throws MalformedFrame unless 1..kMaxFrame.
std::uint32_t frameLength(const char* header);

}  // namespace kestrova::host
