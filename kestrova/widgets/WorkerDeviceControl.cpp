/*
 * Forwards each device-control call to the terminal worker as a lambda and hands back what the
 * lambda returned. The worker supplies the DeviceControl that the lambda is run against, so this
 * class holds no connection or state of its own beyond the reference to the worker. Out-parameters
 * are filled from inside the lambda, through references to the caller's variables. Commands made
 * of several calls, such as a load followed by its fetches, reach the worker as separate runs in
 * the order the caller makes them.
 */
#include "widgets/WorkerDeviceControl.h"

namespace kestrova {

bool WorkerDeviceControl::ConnectNetwork(std::int32_t m, const std::string& ip, std::int32_t port,
                                         std::int32_t password) {
    // The lambda refers to this call's own parameters rather than to copies, which holds only
    // because its result is returned from here: a run that came back early would leave it with
    // dangling references.
    return worker_.run([&](DeviceControl& cc) { return cc.ConnectNetwork(m, ip, port, password); });
}

bool WorkerDeviceControl::ConnectSerial(std::int32_t m, std::int32_t port, std::int32_t baudRate) {
    return worker_.run([&](DeviceControl& cc) { return cc.ConnectSerial(m, port, baudRate); });
}

void WorkerDeviceControl::Disconnect() {
    worker_.run([](DeviceControl& cc) { cc.Disconnect(); });
}

bool WorkerDeviceControl::EnableDevice(std::int32_t m, std::int32_t enable) {
    return worker_.run([&](DeviceControl& cc) { return cc.EnableDevice(m, enable); });
}

bool WorkerDeviceControl::GetDeviceStatus(std::int32_t m, std::int32_t index, std::int32_t& value) {
    return worker_.run([&](DeviceControl& cc) { return cc.GetDeviceStatus(m, index, value); });
}

bool WorkerDeviceControl::LoadLogRecords(std::int32_t m) {
    return worker_.run([&](DeviceControl& cc) { return cc.LoadLogRecords(m); });
}

bool WorkerDeviceControl::FetchLogRecord(std::int32_t m, LogRecord& record) {
    // One run for each record: `record` is the caller's object, written inside the lambda, so the
    // caller must not touch it until this returns.
    return worker_.run([&](DeviceControl& cc) { return cc.FetchLogRecord(m, record); });
}

bool WorkerDeviceControl::ClearLogRecords(std::int32_t m) {
    return worker_.run([&](DeviceControl& cc) { return cc.ClearLogRecords(m); });
}

bool WorkerDeviceControl::LoadUserList(std::int32_t m) {
    return worker_.run([&](DeviceControl& cc) { return cc.LoadUserList(m); });
}

bool WorkerDeviceControl::FetchUser(std::int32_t m, UserEntry& user) {
    return worker_.run([&](DeviceControl& cc) { return cc.FetchUser(m, user); });
}

bool WorkerDeviceControl::SetUserPrivilege(std::int32_t m, std::int32_t person,
                                           std::int32_t machineNumber, std::int32_t backup,
                                           std::int32_t privilege) {
    return worker_.run([&](DeviceControl& cc) {
        // These are all 32-bit integers, so two swapped arguments would still compile; the order
        // has to follow DeviceControl's declaration.
        return cc.SetUserPrivilege(m, person, machineNumber, backup, privilege);
    });
}

bool WorkerDeviceControl::GetDeviceTime(std::int32_t m, DeviceTime& time) {
    return worker_.run([&](DeviceControl& cc) { return cc.GetDeviceTime(m, time); });
}

bool WorkerDeviceControl::SetDeviceTime(std::int32_t m) {
    return worker_.run([&](DeviceControl& cc) { return cc.SetDeviceTime(m); });
}

bool WorkerDeviceControl::ReadEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2,
                                         std::int32_t backup, std::int32_t& privilege,
                                         TemplateArray& templ, std::int32_t& password) {
    return worker_.run([&](DeviceControl& cc) {
        return cc.ReadEnrollment(m, person, m2, backup, privilege, templ, password);
    });
}

bool WorkerDeviceControl::WriteEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2,
                                          std::int32_t backup, std::int32_t privilege,
                                          const TemplateArray& templ, std::int32_t password) {
    return worker_.run([&](DeviceControl& cc) {
        return cc.WriteEnrollment(m, person, m2, backup, privilege, templ, password);
    });
}

bool WorkerDeviceControl::ReadMark() const {
    // Allowed in a const method because worker_ is a reference: constness of this object does not
    // extend to the worker.
    return worker_.run([](DeviceControl& cc) { return cc.ReadMark(); });
}

void WorkerDeviceControl::SetReadMark(bool value) {
    worker_.run([&](DeviceControl& cc) { cc.SetReadMark(value); });
}

}  // namespace kestrova
