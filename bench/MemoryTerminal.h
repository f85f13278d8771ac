/*
 * Serves made-up persons through DeviceControl, computing every answer on demand so that a
 * benchmark reading from it pays for no file access. A pass starts with LoadUserList, which
 * rewinds the one piece of state, a cursor, and FetchUser then moves it on by one entry per call.
 * ReadEnrollment leaves the cursor alone and works out the template from its arguments. Calls that
 * would change the terminal report success and store nothing.
 */
#pragma once
// A terminal that answers from memory: 2,500 persons with four fingers each, for benchmarks of
// the program's own work (the file-backed simulator rewrites its file at every lock).

#include "device/DeviceControl.h"

namespace kestrova::bench {

inline constexpr int kEnrolments = 10'000;

inline TemplateArray templateOf(int i) {
    TemplateArray templ{};
    // Since i * 7 stays at or below 69,993 for i under kEnrolments, the first element differs for
    // every enrolment, so no two templates are equal.
    for (int k = 0; k < kTemplateLength; ++k) templ[k] = (i * 7 + k * 13) % 100000;
    return templ;
}

// A terminal holding 2,500 persons with four fingers each, answering from memory.
class MemoryTerminal : public DeviceControl {
  public:
    bool ConnectNetwork(std::int32_t, const std::string&, std::int32_t, std::int32_t) override {
        return true;
    }
    bool ConnectSerial(std::int32_t, std::int32_t, std::int32_t) override { return true; }
    void Disconnect() override {}
    bool EnableDevice(std::int32_t, std::int32_t) override { return true; }
    bool GetDeviceStatus(std::int32_t, std::int32_t, std::int32_t& value) override {
        value = kEnrolments;
        return true;
    }
    bool LoadLogRecords(std::int32_t) override { return true; }
    // The log is empty from the first call, although GetDeviceStatus answers 10,000 whatever it is
    // asked for.
    bool FetchLogRecord(std::int32_t, LogRecord&) override { return false; }
    bool ClearLogRecords(std::int32_t) override { return true; }
    bool LoadUserList(std::int32_t) override {
        next_ = 0;
        return true;
    }
    bool FetchUser(std::int32_t m, UserEntry& user) override {
        if (next_ >= kEnrolments) return false;
        // Four consecutive positions share a person: position 9 gives person 1002 and finger 1.
        user = {1000 + next_ / 4, m, next_ % 4, 0, 1};
        ++next_;
        return true;
    }
    bool SetUserPrivilege(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                          std::int32_t) override {
        return true;
    }
    bool GetDeviceTime(std::int32_t, DeviceTime&) override { return true; }
    bool SetDeviceTime(std::int32_t) override { return true; }
    bool ReadEnrollment(std::int32_t, std::int32_t person, std::int32_t, std::int32_t backup,
                        std::int32_t& privilege, TemplateArray& templ,
                        std::int32_t& password) override {
        privilege = 0;
        password = 0;
        // Undoes the numbering of FetchUser: person 1002 with backup 1 gives 2 * 4 + 1 = 9, the
        // position it was listed at. The two formulas must change together.
        templ = templateOf((person - 1000) * 4 + backup);
        return true;
    }
    bool WriteEnrollment(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         const TemplateArray&, std::int32_t) override {
        return true;
    }
    bool ReadMark() const override { return true; }
    void SetReadMark(bool) override {}

  private:
    int next_ = 0;
};

}  // namespace kestrova::bench
