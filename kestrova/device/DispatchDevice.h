#pragma once
// The vendor's device-control ActiveX control, created by its class identifier and called
// through IDispatch::Invoke by DispID (Windows only). The control is a 32-bit in-process server;
// a 64-bit program reaches it out of process through the COM surrogate that Kaydet registers.

#ifdef _WIN32

#include <cstdint>
#include <string>
#include <vector>

#include "device/DeviceControl.h"

struct IDispatch;
struct tagVARIANT;

namespace kestrova {

// The control's class identifier.
inline constexpr const wchar_t* kControlClassId = L"{2894E36D-6941-48E0-ABF9-0D38241884FB}";

class DispatchDevice : public DeviceControl {
  public:
    // In process where the control's bitness allows it, otherwise through the surrogate.
    static constexpr unsigned long kAnyServer = 0x1 | 0x4;  // CLSCTX_INPROC_SERVER | LOCAL_SERVER
    // Only in this process (the terminal host): a control of the other bitness is refused.
    static constexpr unsigned long kInProcess = 0x1;  // CLSCTX_INPROC_SERVER

    // Throws Error when the control cannot be created (not registered, say), with the reason
    // for the operator. When its process (the COM surrogate) dies, the call in hand fails with
    // a DeviceError saying so and the control is created again at the next call.
    explicit DispatchDevice(unsigned long classContext = kAnyServer);
    ~DispatchDevice() override;
    DispatchDevice(const DispatchDevice&) = delete;
    DispatchDevice& operator=(const DispatchDevice&) = delete;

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
    void create();
    void drop() noexcept;
    IDispatch* control();
    bool call(long id, std::vector<tagVARIANT> arguments, unsigned short flags = 1);

    unsigned long classContext_;
    IDispatch* dispatch_ = nullptr;
    bool comInitialized_ = false;
    bool readMark_ = true;
};

}  // namespace kestrova

#endif
