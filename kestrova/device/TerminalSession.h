#pragma once
// The guard of a command that works on a connected terminal: whatever ends the work, an error
// included, the terminal is given back to normal use (EnableDevice(m, 1)) and the connection is
// closed, so that no error leaves a terminal out of use for the people who clock in on it.

#include <cstdint>

#include "device/DeviceControl.h"

namespace kestrova {

// Holds a terminal out of normal use (EnableDevice(m, 0)) for one piece of work and gives it
// back (EnableDevice(m, 1)) however the work ends; the connection stays open.
class TerminalLock {
  public:
    TerminalLock(DeviceControl& component, std::int32_t machineNumber);
    TerminalLock(const TerminalLock&) = delete;
    TerminalLock& operator=(const TerminalLock&) = delete;
    // Releases when release() was not called; an error of that call is dropped then.
    ~TerminalLock();
    // EnableDevice(m, 1); errors pass through.
    void release();

  private:
    DeviceControl& component_;
    std::int32_t m_;
    bool locked_ = true;
};

class TerminalSession {
  public:
    // Takes over an open connection to the terminal with machine number m.
    TerminalSession(DeviceControl& component, std::int32_t machineNumber)
        : component_(component), m_(machineNumber) {}
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // If the session ends without close(), releases and disconnects; errors of these calls are
    // dropped then, because the error that ended the work is the one to report.
    ~TerminalSession();

    std::int32_t machineNumber() const { return m_; }
    DeviceControl& component() { return component_; }

    // EnableDevice(m, 0): the terminal is out of normal use until release().
    void lock();
    // EnableDevice(m, 1) when locked.
    void release();
    // release(), then Disconnect(). Errors pass through.
    void close();

  private:
    DeviceControl& component_;
    std::int32_t m_;
    bool locked_ = false;
    bool open_ = true;
};

}  // namespace kestrova
