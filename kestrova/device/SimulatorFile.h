#pragma once
// The file of the simulated terminals (SanalCihazlar.json): reading it with checks that name
// the place of every fault, and writing the changed state back atomically.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace kestrova {

// [person, verification code, year, month, day, hour, minute, second], stored as given.
using SimLogRecord = std::array<std::int32_t, 8>;

struct SimUser {
    std::int32_t person = 0;
    std::int32_t backup = 0;
    std::int32_t privilege = 0;
    std::int32_t enabled = 1;
    std::int32_t password = 0;
    std::vector<std::int32_t> templ;  // padded to 354 values when read
};

// A call of the component made to fail: its `call`th call (from 1), or every call after the
// first `after`, either throws DeviceError with `errorText` or, with `answerFalse`, answers
// false as a terminal that refuses.
struct SimCallFault {
    std::string operation;  // "ReadEnrollment", "EnableDevice", ...
    std::int64_t call = 0;
    std::int64_t after = -1;
    std::string errorText;
    bool answerFalse = false;
};

struct SimTerminal {
    std::string name;
    std::int32_t machineNumber = 1;
    bool hasEthernet = false;
    std::string ip;
    std::int32_t port = 0;
    std::int32_t password = 0;
    std::int32_t serialPort = 0;  // 0: no COM port
    bool usb = false;
    bool reachable = true;
    bool locked = false;  // taken out of normal use by EnableDevice(m, 0)
    std::int64_t clockOffsetSeconds = 0;
    std::int64_t readPointer = 0;  // records already read
    std::vector<SimLogRecord> log;
    std::int64_t generateCount = 0;  // synthetic records after `log`
    std::uint64_t generateSeed = 1;
    std::int64_t generateFromDay = 0;  // day number of generateLog.from
    std::vector<SimUser> users;
    std::int64_t errorAfterFetches = -1;  // fetches before the call layer fails; -1 never
    std::string errorText;
    std::int32_t callDelayMs = 0;
    std::int32_t loadDelayMs = 0;  // more for LoadLogRecords: a large log on a slow link
    std::vector<SimCallFault> callFaults;
    std::vector<std::array<std::int32_t, 2>> refusedEnrolments;  // [person, backup]

    std::int64_t recordCount() const {
        return static_cast<std::int64_t>(log.size()) + generateCount;
    }
    // Record i of the whole log, synthetic ones computed from the seed.
    SimLogRecord record(std::int64_t index) const;

    // The date of the day of the last generated record: records come in order, many a day.
    mutable std::int64_t lastDay_ = -1;
    mutable int lastYear_ = 0, lastMonth_ = 0, lastDayOfMonth_ = 0;
};

struct SimulatorState {
    std::vector<SimTerminal> terminals;
    nlohmann::ordered_json document;  // the file as read, so that unknown keys survive a write
};

// Throws Error naming the file and, for a fault in it, the line and column or the key.
SimulatorState readSimulatorFile(const std::string& path);
// The same for the file's text; `name` names it in errors.
SimulatorState readSimulatorText(const std::string& text, const std::string& name);

// Writes the state of the terminals back into the file, atomically. Throws Error.
void writeSimulatorFile(const std::string& path, SimulatorState& state);

// JSON text with two-space indents, arrays of plain values kept on one line.
std::string simulatorJsonText(const nlohmann::ordered_json& value);

}  // namespace kestrova
