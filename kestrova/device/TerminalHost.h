#pragma once
// One host process per terminal in hand: the program "kestrova-cihaz" creates the
// device-control component in its own process (on Windows in-process, in a single-threaded
// apartment of its own) and this side forwards every call to it over its standard input and
// output (device/TerminalHostProtocol.h). A component that crashes or hangs takes only its own
// terminal down, and terminals in separate hosts work side by side.
//
// Log records and enrolments cross in batches: the first FetchLogRecord (FetchUser) after a load
// brings up to a few thousand, which the next calls hand out one by one; a false answer or a
// failure inside the batch arrives at the call where the component gave it.
//
// A host that ends (crash, kill, closed pipe) makes the call in hand throw DeviceError saying so,
// and every later call too; one that does not answer within the call limit is killed, with a
// DeviceError that says so. A malformed reply is treated as a host that cannot be trusted: it is
// killed and the call throws.

#include <chrono>
#include <deque>
#include <memory>
#include <string>

#include "device/DeviceControl.h"

namespace kestrova {

class ChildProcess;

namespace host {
class FrameReader;
class FrameWriter;
}  // namespace host

inline constexpr const char* kTerminalHostName = "kestrova-cihaz";

struct TerminalHostOptions {
    // The host program's full path; empty: kestrova-cihaz beside the running executable.
    std::string program;
    // How long a call may take before the host is taken for hung and killed.
    std::chrono::milliseconds callLimit{std::chrono::seconds(300)};
};

// kestrova-cihaz beside the running executable.
std::string hostProgram();

// Starts a host process for one terminal in hand (the program "kestrova-cihaz" beside the
// running executable) and returns a control that forwards every call to it. Throws Error when
// the host cannot be started.
std::unique_ptr<DeviceControl> startTerminalHost(const std::string& programFolder);

class TerminalHostControl : public DeviceControl {
  public:
    // Starts the host for `programFolder` and waits for its hello and its control. Throws Error
    // when the host cannot be started, is not of this program's version, or cannot create the
    // control (with the component's reason).
    TerminalHostControl(const std::string& programFolder, const TerminalHostOptions& options = {});
    // Closes the host's input, gives it a moment to end, then kills it. Never throws.
    ~TerminalHostControl() override;
    TerminalHostControl(const TerminalHostControl&) = delete;
    TerminalHostControl& operator=(const TerminalHostControl&) = delete;

    // The host's process id (for tests and messages).
    long hostProcessId() const;

    bool ConnectNetwork(std::int32_t m, const std::string& ip, std::int32_t port,
                        std::int32_t password) override;
    bool ConnectSerial(std::int32_t m, std::int32_t port, std::int32_t baudRate) override;
    void Disconnect() override;
    bool EnableDevice(std::int32_t m, std::int32_t enable) override;
    bool GetDeviceStatus(std::int32_t m, std::int32_t index, std::int32_t& value) override;
    bool LoadLogRecords(std::int32_t m) override;
    bool FetchLogRecord(std::int32_t m, LogRecord& record) override;
    bool ClearLogRecords(std::int32_t m) override;
    bool LoadUserList(std::int32_t m) override;
    bool FetchUser(std::int32_t m, UserEntry& user) override;
    bool SetUserPrivilege(std::int32_t m, std::int32_t person, std::int32_t machineNumber,
                          std::int32_t backup, std::int32_t privilege) override;
    bool GetDeviceTime(std::int32_t m, DeviceTime& time) override;
    bool SetDeviceTime(std::int32_t m) override;
    bool ReadEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2, std::int32_t backup,
                        std::int32_t& privilege, TemplateArray& templ,
                        std::int32_t& password) override;
    bool WriteEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2, std::int32_t backup,
                         std::int32_t privilege, const TemplateArray& templ,
                         std::int32_t password) override;
    bool ReadMark() const override { return readMark_; }
    void SetReadMark(bool value) override;

  private:
    // Entries of one batch not yet handed out, and how the batch ended.
    template <typename Entry>
    struct Batch {
        std::deque<Entry> entries;
        std::int32_t machine = 0;
        bool hasEnd = false;  // the batch ended with `endEntry` (false) or `failure`
        bool endFalse = false;
        Entry endEntry{};
        bool deviceFailure = false;
        std::string failure;
        void clear() { *this = Batch{}; }
    };

    // Sends the request and returns the reply of a call that succeeded; a failure of the call
    // is thrown as the host carried it (DeviceError or Error).
    host::FrameReader send(host::FrameWriter& request);
    // send(), then `decode` reads the reply's values; a reply that does not fit them is
    // malformed().
    template <typename Decode>
    auto call(host::FrameWriter& request, Decode&& decode);
    // One frame's payload within the deadline.
    std::string readFrame(std::chrono::steady_clock::time_point deadline);
    // Fills `out` with n bytes within the deadline.
    void readBytes(char* out, std::size_t n, std::chrono::steady_clock::time_point deadline);
    // Ends the host and throws DeviceError with `text`; every later call throws it too.
    [[noreturn]] void fail(const std::string& text);
    [[noreturn]] void hostEnded();
    [[noreturn]] void hostSilent();
    [[noreturn]] void malformed();
    bool boolResult(host::FrameWriter& request);
    template <typename Entry>
    bool next(Batch<Entry>& batch, std::int32_t m, Entry& out);

    std::unique_ptr<ChildProcess> child_;
    std::chrono::milliseconds limit_;
    std::string pending_;  // bytes read past the last frame
    std::string broken_;   // why the host is gone; empty while it serves
    bool readMark_ = true;
    Batch<LogRecord> logs_;
    Batch<UserEntry> users_;
};

}  // namespace kestrova
