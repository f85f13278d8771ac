/*
 * Public fields are the script and the result at once: a test fills them before it runs a command
 * and reads calls and templates afterwards. Apart from ReadMark, each override passes its text
 * through record() before it sets an output or changes anything, so a scripted error leaves the
 * device as it was. Log records are fetched from a copy made by the load, users directly from the
 * list by a running index. Written templates go into the same map that reads answer from.
 */
#pragma once
// A DeviceControl for tests: records every call as text ("ConnectSerial(1,3,115200)") and answers
// from a script: connect results, log records, enrolments, and a call that throws.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "device/DeviceControl.h"

namespace kestrova::test {

class RecordingDevice : public DeviceControl {
  public:
    // A call that throws is in here too, because it is added before the throw. FetchLogRecord is
    // left out.
    std::vector<std::string> calls;
    bool connectResult = true;
    std::deque<LogRecord> records;  // what LoadLogRecords makes fetchable
    std::int32_t statusValue = 0;
    bool statusResult = true;
    std::vector<UserEntry> users;
    std::map<std::pair<int, int>, TemplateArray> templates;  // (person, backup) -> template
    // Only ReadEnrollment uses these; a password that is written shows up in the call text alone.
    std::map<std::pair<int, int>, int> passwords;
    // Throws DeviceError from the call whose recorded text starts with this, the n-th time.
    std::string failOn;
    // Counted down by matching calls: with 2 the first match passes and the second throws. It is
    // then 0 and goes negative on further matches, so it must be set again before another failure.
    int failOnOccurrence = 1;
    // Results of ReadEnrollment / WriteEnrollment per (person, backup); true when missing.
    std::map<std::pair<int, int>, bool> enrollResult;

    bool ConnectNetwork(std::int32_t m, const std::string& ip, std::int32_t port,
                        std::int32_t password) override {
        record("ConnectNetwork(" + n(m) + "," + ip + "," + n(port) + "," + n(password) + ")");
        return connectResult;
    }
    bool ConnectSerial(std::int32_t m, std::int32_t port, std::int32_t baud) override {
        record("ConnectSerial(" + n(m) + "," + n(port) + "," + n(baud) + ")");
        return connectResult;
    }
    void Disconnect() override { record("Disconnect()"); }
    bool EnableDevice(std::int32_t m, std::int32_t e) override {
        record("EnableDevice(" + n(m) + "," + n(e) + ")");
        return true;
    }
    bool GetDeviceStatus(std::int32_t m, std::int32_t index, std::int32_t& value) override {
        record("GetDeviceStatus(" + n(m) + "," + n(index) + ")");
        if (statusResult) value = statusValue;
        return statusResult;
    }
    // Takes a fresh copy, so what an earlier load left unfetched is replaced and records itself is
    // never used up.
    bool LoadLogRecords(std::int32_t m) override {
        record("LoadLogRecords(" + n(m) + ")");
        pending_ = records;
        return true;
    }
    bool FetchLogRecord(std::int32_t m, LogRecord& r) override {
        // Not kept in calls, but still counted for failOn, so an error can be placed at the third
        // fetch, for example.
        record("FetchLogRecord(" + n(m) + ")", false);
        if (pending_.empty()) return false;
        r = pending_.front();
        pending_.pop_front();
        return true;
    }
    // Only noted: records stays filled, and a later load offers the same ones again.
    bool ClearLogRecords(std::int32_t m) override {
        record("ClearLogRecords(" + n(m) + ")");
        return true;
    }
    bool LoadUserList(std::int32_t m) override {
        record("LoadUserList(" + n(m) + ")");
        // Starts again from the first user; without it a second listing would find the list at its
        // end.
        nextUser_ = 0;
        return true;
    }
    bool FetchUser(std::int32_t m, UserEntry& u) override {
        // The fetch that finds no more users is recorded as well, so reading 4 users to the end
        // gives 5 entries.
        record("FetchUser(" + n(m) + ")");
        if (nextUser_ >= users.size()) return false;
        u = users[nextUser_++];
        return true;
    }
    bool SetUserPrivilege(std::int32_t m, std::int32_t person, std::int32_t machine,
                          std::int32_t backup, std::int32_t privilege) override {
        record("SetUserPrivilege(" + n(m) + "," + n(person) + "," + n(machine) + "," + n(backup) +
               "," + n(privilege) + ")");
        return true;
    }
    bool GetDeviceTime(std::int32_t m, DeviceTime& t) override {
        record("GetDeviceTime(" + n(m) + ")");
        t = deviceTime;
        return true;
    }
    bool SetDeviceTime(std::int32_t m) override {
        record("SetDeviceTime(" + n(m) + ")");
        return true;
    }
    bool ReadEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2, std::int32_t backup,
                        std::int32_t& privilege, TemplateArray& templ,
                        std::int32_t& password) override {
        record("ReadEnrollment(" + n(m) + "," + n(person) + "," + n(m2) + "," + n(backup) + ")");
        const auto key = std::make_pair(person, backup);
        // The count comes first because operator[] would add a missing key as false, which would
        // turn "not scripted" into a refusal. A refused read leaves all outputs untouched.
        if (enrollResult.count(key) && !enrollResult[key]) return false;
        // Without a scripted template the caller's array stays as it was passed in.
        if (templates.count(key)) templ = templates[key];
        privilege = 0;
        password = passwords.count(key) ? passwords[key] : 0;
        return true;
    }
    bool WriteEnrollment(std::int32_t m, std::int32_t person, std::int32_t m2, std::int32_t backup,
                         std::int32_t privilege, const TemplateArray& templ,
                         std::int32_t password) override {
        record("WriteEnrollment(" + n(m) + "," + n(person) + "," + n(m2) + "," + n(backup) + "," +
               n(privilege) + "," + n(password) + ")");
        const auto key = std::make_pair(person, backup);
        // A refused write is in calls but stores no template. The key has no machine number, so
        // all terminals share one set.
        if (enrollResult.count(key) && !enrollResult[key]) return false;
        templates[key] = templ;
        return true;
    }
    bool ReadMark() const override { return readMark_; }
    void SetReadMark(bool value) override {
        record(std::string("ReadMark=") + (value ? "true" : "false"));
        readMark_ = value;
    }

    DeviceTime deviceTime;

  private:
    static std::string n(std::int64_t v) { return std::to_string(v); }
    void record(const std::string& call, bool keep = true) {
        if (keep) calls.push_back(call);
        // rfind from position 0 matches only at the start of the text. Calls that do not match are
        // not counted, since the countdown comes last in the condition.
        if (!failOn.empty() && call.rfind(failOn, 0) == 0 && --failOnOccurrence == 0)
            throw DeviceError("Cihaz hatası: " + call);
    }
    std::deque<LogRecord> pending_;
    std::size_t nextUser_ = 0;
    bool readMark_ = true;
};

}  // namespace kestrova::test
