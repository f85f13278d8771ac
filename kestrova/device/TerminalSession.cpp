#include "device/TerminalSession.h"

namespace kestrova {

TerminalLock::TerminalLock(DeviceControl& component, std::int32_t machineNumber)
    : component_(component), m_(machineNumber) {
    try {
        component_.EnableDevice(m_, 0);
    } catch (...) {
        // The terminal may have applied the lock before the call failed (a time-out).
        try {
            component_.EnableDevice(m_, 1);
        } catch (...) {
        }
        throw;
    }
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
    // Counted as locked before the call: a call that fails may still have locked the terminal.
    locked_ = true;
    component_.EnableDevice(m_, 0);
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
