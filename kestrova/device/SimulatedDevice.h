#pragma once
// The simulated terminals: a DeviceControl that answers every call as a terminal would, from the
// terminals described in a JSON file (SanalCihazlar.json). The file is read afresh at every
// connect and every change (records read, log cleared, privileges, clock, enrolments, the lock)
// is written back at once, so a demo behaves the same across runs and programs. Every change is
// a read-modify-write of the file under a lock (SanalCihazlar.json.kilit), so two programs on
// the same terminals never undo each other's changes. The file's `faults` make calls fail.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "device/DeviceControl.h"
#include "device/SimulatorFile.h"

namespace kestrova {

class SimulatedDevice : public DeviceControl {
  public:
    explicit SimulatedDevice(std::string path);

    const std::string& path() const { return path_; }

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
    void SetReadMark(bool value) override { readMark_ = value; }

  private:
    // The connected terminal when m is its machine number (after the call's delay), else null;
    // applies the terminal's faults for `operation` (null, or DeviceError).
    SimTerminal* terminal(std::int32_t m, const char* operation);
    // Counts the call and applies its faults: false for a call that answers false; throws
    // DeviceError for one that fails.
    bool passes(const SimTerminal& t, const char* operation);
    // Applies `change` to the connected terminal as the file holds it now, under the file's
    // lock, writes it back, and takes the fresh terminal as the one in hand.
    void modify(const std::function<void(SimTerminal&)>& change);
    bool connectTo(std::int32_t m, bool (*matches)(const SimTerminal&, const void*),
                   const void* route, const char* operation);
    SimUser* findUser(SimTerminal& t, std::int32_t person, std::int32_t backup);

    std::string path_;
    SimulatorState state_;
    int connected_ = -1;  // index of the connected terminal
    bool readMark_ = true;
    std::int64_t logNext_ = 0, logEnd_ = 0;  // records loaded for FetchLogRecord
    std::int64_t fetches_ = 0;               // successful fetches since connecting
    std::size_t userNext_ = 0;
    std::vector<SimUser> userList_;              // enrolments loaded for FetchUser
    std::map<std::string, std::int64_t> calls_;  // calls per operation, for the faults
    // The last operation counted and its count in calls_ (a fetch loop asks for the same one a
    // million times; map entries stay where they are).
    const char* lastOperation_ = nullptr;
    std::int64_t* lastCalls_ = nullptr;
};

}  // namespace kestrova
