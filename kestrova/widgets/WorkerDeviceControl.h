#pragma once
// The device-control component as the windows use it: every call is made by the terminal worker
// on its own thread, while the window goes on answering. The commands, their questions and the
// tables they change stay on the window's thread; only the terminal calls leave it.

#include "device/DeviceControl.h"
#include "widgets/TerminalWorker.h"

namespace kestrova {

class WorkerDeviceControl : public DeviceControl {
  public:
    explicit WorkerDeviceControl(TerminalWorker& worker) : worker_(worker) {}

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
    bool ReadMark() const override;
    void SetReadMark(bool value) override;

  private:
    TerminalWorker& worker_;
};

}  // namespace kestrova
