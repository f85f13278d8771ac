#include "device/TerminalSession.h"

namespace kestrova {

TerminalLock::TerminalLock(DeviceControl& component, std::int32_t machineNumber)
    : component_(component), m_(machineNumber) {
    component_.EnableDevice(m_, 0);
}

TerminalLock::~TerminalLock() {
    if (!locked_) return;
    try {
        component_.EnableDevice(m_, 1);
    } catch (...) {
    }
}

void TerminalLock::release() {
    if (!locked_) return;
    locked_ = false;
    component_.EnableDevice(m_, 1);
}

TerminalSession::~TerminalSession() {
    if (!open_) return;
    try {
        release();
    } catch (...) {
    }
    try {
        component_.Disconnect();
    } catch (...) {
    }
}

void TerminalSession::lock() {
    component_.EnableDevice(m_, 0);
    locked_ = true;
}

void TerminalSession::release() {
    if (!locked_) return;
    locked_ = false;
    component_.EnableDevice(m_, 1);
}

void TerminalSession::close() {
    if (!open_) return;
    open_ = false;
    try {
        release();
    } catch (...) {
        component_.Disconnect();
        throw;
    }
    component_.Disconnect();
}

}  // namespace kestrova
