#pragma once
// The device-control component: every call the system makes to a terminal goes through it.
// m is the terminal's machine number. Each call returns true on success; a false result is an
// answer of the terminal, not an error. A failure of the call layer itself (the component
// missing, a broken line) is thrown as DeviceError with the component's own text.
// Folder device/: core, above program/; no Qt.

#include <array>
#include <cstdint>
#include <string>

#include "support/Error.h"

namespace kestrova {

inline constexpr int kTemplateLength = 354;
// One fingerprint template as it crosses the component.
using TemplateArray = std::array<std::int32_t, kTemplateLength>;

class DeviceError : public Error {
  public:
    using Error::Error;
};

// The ten outputs of FetchLogRecord, in their order.
struct LogRecord {
    std::int32_t terminalMachineNumber = 0;  // not used
    std::int32_t person = 0;                 // enrolment number of the person
    std::int32_t enrolMachineNumber = 0;     // not used
    std::int32_t verifyCode = 0;             // verification code (second byte: direction)
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// The five outputs of FetchUser, in their order.
struct UserEntry {
    std::int32_t person = 0;
    std::int32_t machineNumber = 0;  // as the terminal delivers it
    std::int32_t backup = 0;         // which of the person's enrolments this is
    std::int32_t privilege = 0;
    std::int32_t enabled = 0;
};

// The seven outputs of GetDeviceTime, in their order.
struct DeviceTime {
    std::int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
    std::int32_t second = 0;     // not used by the system
    std::int32_t dayOfWeek = 0;  // 1 Monday to 7 Sunday
};

class DeviceControl {
  public:
    virtual ~DeviceControl() = default;

    // Opens a network connection; ip is the terminal's address. Result: connected.
    virtual bool ConnectNetwork(std::int32_t m, const std::string& ip, std::int32_t port,
                                std::int32_t password) = 0;
    // Opens a serial connection on COM port `port`, or USB when port is 0. Result: connected.
    virtual bool ConnectSerial(std::int32_t m, std::int32_t port, std::int32_t baudRate) = 0;
    virtual void Disconnect() = 0;

    // 0 takes the terminal out of normal use for PC work, 1 gives it back.
    virtual bool EnableDevice(std::int32_t m, std::int32_t enable) = 0;
    // Index 6: records not yet read; index 8: all records of the log.
    virtual bool GetDeviceStatus(std::int32_t m, std::int32_t index, std::int32_t& value) = 0;

    // Loads the log for FetchLogRecord: with ReadMark the unread records (then marked read),
    // without it the whole log.
    virtual bool LoadLogRecords(std::int32_t m) = 0;
    // The next loaded record; false when there is none left.
    virtual bool FetchLogRecord(std::int32_t m, LogRecord& record) = 0;
    // Erases the attendance log.
    virtual bool ClearLogRecords(std::int32_t m) = 0;

    // Loads the list of enrolments for FetchUser.
    virtual bool LoadUserList(std::int32_t m) = 0;
    // The next enrolment; false when the list is exhausted.
    virtual bool FetchUser(std::int32_t m, UserEntry& user) = 0;
    virtual bool SetUserPrivilege(std::int32_t m, std::int32_t person, std::int32_t machineNumber,
                                  std::int32_t backup, std::int32_t privilege) = 0;

    virtual bool GetDeviceTime(std::int32_t m, DeviceTime& time) = 0;
    // Sets the terminal's clock from the PC's clock.
    virtual bool SetDeviceTime(std::int32_t m) = 0;

    // Reads one enrolment: privilege, template and password of (person, backup).
    virtual bool ReadEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2,
                                std::int32_t backup, std::int32_t& privilege, TemplateArray& templ,
                                std::int32_t& password) = 0;
    // Writes one enrolment with its template.
    virtual bool WriteEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2,
                                 std::int32_t backup, std::int32_t privilege,
                                 const TemplateArray& templ, std::int32_t password) = 0;

    // True: LoadLogRecords gives the records not yet read and marks them; false: the whole log.
    virtual bool ReadMark() const = 0;
    virtual void SetReadMark(bool value) = 0;
};

}  // namespace kestrova
