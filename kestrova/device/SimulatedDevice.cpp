/*
 * Plays the part of attendance terminals from a state file. Connecting reads the file and
 * remembers the index of the matching terminal; later operations find it through terminal(), which
 * applies the configured delay and faults, and changes go through modify(), which rereads, edits
 * and rewrites the file under a lock. Logs and users are read in two steps: a Load call sets a
 * range or list, and Fetch calls walk it until they answer false. Disconnecting resets those
 * positions but not the call counts, so faults are counted over the object's whole life.
 */
#include "device/SimulatedDevice.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/Clock.h"
#include "support/FileLock.h"

namespace kestrova {
namespace {

// The one rate ConnectSerial accepts.
constexpr std::int32_t kBaudRate = 115200;

struct NetworkRoute {
    // A reference to the caller's string, valid because the route is used only while
    // ConnectNetwork runs.
    const std::string& ip;
    std::int32_t port, password;
};

void delay(const SimTerminal& t) {
    if (t.callDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(t.callDelayMs));
}

}  // namespace

SimulatedDevice::SimulatedDevice(std::string path) : path_(std::move(path)) {}

// The first terminal with this number and route decides: if it is unreachable or a fault applies,
// later duplicates are not tried. Since Disconnect() comes first, a failed attempt leaves nothing
// connected.
bool SimulatedDevice::connectTo(std::int32_t m, bool (*matches)(const SimTerminal&, const void*),
                                const void* route, const char* operation) {
    Disconnect();
    {
        // Under the writers' lock: on Windows a file being read cannot be replaced, so a reader
        // beside a writer (another terminal in hand, another program) would fail that write.
        FileLock lock(path_ + ".kilit");
        state_ = readSimulatorFile(path_);
    }
    for (std::size_t i = 0; i < state_.terminals.size(); ++i) {
        const SimTerminal& t = state_.terminals[i];
        // A terminal that does not match costs no delay and is not counted as a call.
        if (t.machineNumber != m || !matches(t, route)) continue;
        delay(t);
        // Reachability is tested first, so attempts on an unreachable terminal do not advance the
        // fault count. If passes() throws, connected_ is still -1.
        if (!t.reachable || !passes(t, operation)) return false;
        connected_ = static_cast<int>(i);
        return true;
    }
    return false;
}

bool SimulatedDevice::ConnectNetwork(std::int32_t m, const std::string& ip, std::int32_t port,
                                     std::int32_t password) {
    const NetworkRoute route{ip, port, password};
    return connectTo(
        m,
        [](const SimTerminal& t, const void* r) {
            const auto& want = *static_cast<const NetworkRoute*>(r);
            return t.hasEthernet && t.ip == want.ip && t.port == want.port &&
                   t.password == want.password;
        },
        &route, "ConnectNetwork");
}

bool SimulatedDevice::ConnectSerial(std::int32_t m, std::int32_t port, std::int32_t baudRate) {
    if (baudRate != kBaudRate) {
        // Ends an existing connection too, as any other failed attempt does.
        Disconnect();
        return false;
    }
    return connectTo(
        m,
        [](const SimTerminal& t, const void* r) {
            const std::int32_t want = *static_cast<const std::int32_t*>(r);
            // Port 0 stands for USB, a positive port must equal the terminal's serial port, and a
            // negative one matches nothing.
            return want == 0 ? t.usb : want > 0 && t.serialPort == want;
        },
        &port, "ConnectSerial");
}

void SimulatedDevice::Disconnect() {
    connected_ = -1;
    logNext_ = logEnd_ = 0;
    fetches_ = 0;
    userList_.clear();
    userNext_ = 0;
}

bool SimulatedDevice::passes(const SimTerminal& t, const char* operation) {
    // Compares addresses, not text, which suits the string literals passed here; a differing
    // address for the same name costs only another map lookup.
    if (operation != lastOperation_) {
        lastCalls_ = &calls_[operation];
        lastOperation_ = operation;
    }
    // Counts from 1, before the faults are looked at, so failing calls count as well.
    const std::int64_t n = ++*lastCalls_;
    for (const SimCallFault& fault : t.callFaults) {
        if (fault.operation != operation) continue;
        // A fault applies to call number `call` and, when `after` is not negative, to those beyond
        // `after`: with after = 2, calls 1 and 2 pass and 3 onwards fail. The first fault that
        // applies decides.
        if (fault.call != n && (fault.after < 0 || n <= fault.after)) continue;
        if (fault.answerFalse) return false;
        throw DeviceError(fault.errorText.empty() ? std::string(operation) + " başarısız"
                                                  : fault.errorText);
    }
    return true;
}

// The pointer leads into state_, which modify() replaces, so it must not be used after a modify().
// A wrong machine number still takes the delay but is not counted.
SimTerminal* SimulatedDevice::terminal(std::int32_t m, const char* operation) {
    if (connected_ < 0) return nullptr;
    SimTerminal& t = state_.terminals[static_cast<std::size_t>(connected_)];
    delay(t);
    if (t.machineNumber != m) return nullptr;
    return passes(t, operation) ? &t : nullptr;
}

void SimulatedDevice::modify(const std::function<void(SimTerminal&)>& change) {
    // Needs a connected terminal; the callers make sure of that by calling terminal() first.
    const auto index = static_cast<std::size_t>(connected_);
    FileLock lock(path_ + ".kilit");
    SimulatorState fresh = readSimulatorFile(path_);
    // The index comes from an earlier reading of the file, so the machine number is compared as
    // well, lest a reordered file get the change on another terminal.
    if (index >= fresh.terminals.size() ||
        fresh.terminals[index].machineNumber != state_.terminals[index].machineNumber)
        throw DeviceError("Sanal cihaz dosyası bu arada değişti: bağlı cihaz bulunamadı");
    change(fresh.terminals[index]);
    writeSimulatorFile(path_, fresh);
    // Taken over only after the write, so if that throws, the state in hand stays as it was.
    state_ = std::move(fresh);
}

// An enrolment is identified by person and backup together. The pointer is invalid once users is
// resized.
SimUser* SimulatedDevice::findUser(SimTerminal& t, std::int32_t person, std::int32_t backup) {
    const auto it = std::find_if(t.users.begin(), t.users.end(), [&](const SimUser& u) {
        return u.person == person && u.backup == backup;
    });
    return it == t.users.end() ? nullptr : &*it;
}

bool SimulatedDevice::EnableDevice(std::int32_t m, std::int32_t enable) {
    SimTerminal* t = terminal(m, "EnableDevice");
    if (!t) return false;
    modify([&](SimTerminal& fresh) { fresh.locked = enable == 0; });
    return true;
}

bool SimulatedDevice::GetDeviceStatus(std::int32_t m, std::int32_t index, std::int32_t& value) {
    SimTerminal* t = terminal(m, "GetDeviceStatus");
    if (!t) return false;
    std::int64_t count;
    switch (index) {
        case 6:
            // Records not yet read: 100 records with the read pointer at 90 give 10.
            count = t->recordCount() - t->readPointer;
            break;
        case 8:
            count = t->recordCount();
            break;
        case 1:
            count = static_cast<std::int64_t>(t->users.size());
            break;
        default:
            // An unknown index leaves value untouched.
            return false;
    }
    value = static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
    return true;
}

bool SimulatedDevice::LoadLogRecords(std::int32_t m) {
    SimTerminal* t = terminal(m, "LoadLogRecords");
    if (!t) return false;
    if (t->loadDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(t->loadDelayMs));
    if (!readMark_) {
        // Without the read mark, the range is the whole log and the file's read pointer stays
        // where it is.
        logEnd_ = t->recordCount();
        logNext_ = 0;
        return true;
    }
    // The read pointer as the file holds it now: another program may have read meanwhile.
    modify([&](SimTerminal& fresh) {
        // With 100 records and the pointer at 90, records 90 to 99 are loaded and the pointer
        // moves to 100, so another load finds nothing until new records arrive.
        logEnd_ = fresh.recordCount();
        logNext_ = fresh.readPointer;
        fresh.readPointer = logEnd_;
    });
    return true;
}

bool SimulatedDevice::FetchLogRecord(std::int32_t m, LogRecord& record) {
    // Checked before terminal(), so the call that ends a fetch loop takes no delay and is not
    // counted.
    if (logNext_ >= logEnd_) return false;
    SimTerminal* t = terminal(m, "FetchLogRecord");
    if (!t) return false;
    // With a limit of 5, five records are delivered and the sixth fetch throws. The count runs on
    // over several loads until the next disconnect.
    if (t->errorAfterFetches >= 0 && fetches_ >= t->errorAfterFetches)
        throw DeviceError(t->errorText.empty() ? "Cihazla iletişim koptu" : t->errorText);
    const SimLogRecord r = t->record(logNext_++);
    ++fetches_;
    record = {t->machineNumber, r[0], t->machineNumber, r[1], r[2], r[3], r[4], r[5], r[6], r[7]};
    return true;
}

bool SimulatedDevice::ClearLogRecords(std::int32_t m) {
    SimTerminal* t = terminal(m, "ClearLogRecords");
    if (!t) return false;
    modify([](SimTerminal& fresh) {
        // The three are reset together, so that the read pointer does not stay beyond the end of
        // the emptied log.
        fresh.log.clear();
        fresh.generateCount = 0;
        fresh.readPointer = 0;
    });
    // The loaded range refers to records that are gone, so it is emptied too.
    logNext_ = logEnd_ = 0;
    return true;
}

bool SimulatedDevice::LoadUserList(std::int32_t m) {
    SimTerminal* t = terminal(m, "LoadUserList");
    if (!t) return false;
    // A copy, so changes made while FetchUser walks the list do not disturb it.
    userList_ = t->users;
    userNext_ = 0;
    return true;
}

bool SimulatedDevice::FetchUser(std::int32_t m, UserEntry& user) {
    SimTerminal* t = terminal(m, "FetchUser");
    // Unlike in FetchLogRecord, terminal() comes first, so the call that finds the end is delayed
    // and counted.
    if (!t || userNext_ >= userList_.size()) return false;
    const SimUser& u = userList_[userNext_++];
    user = {u.person, t->machineNumber, u.backup, u.privilege, u.enabled};
    return true;
}

bool SimulatedDevice::SetUserPrivilege(std::int32_t m, std::int32_t person, std::int32_t,
                                       std::int32_t backup, std::int32_t privilege) {
    SimTerminal* t = terminal(m, "SetUserPrivilege");
    if (!t) return false;
    if (!findUser(*t, person, backup)) return false;
    modify([&](SimTerminal& fresh) {
        // Looked up again because the first search was in the state in hand, while the change must
        // go to the copy just read from the file.
        if (SimUser* u = findUser(fresh, person, backup)) u->privilege = privilege;
    });
    return true;
}

bool SimulatedDevice::GetDeviceTime(std::int32_t m, DeviceTime& time) {
    SimTerminal* t = terminal(m, "GetDeviceTime");
    if (!t) return false;
    const LocalDateTime now = localNow(t->clockOffsetSeconds);
    // Day of week 0 is reported as 7; 1 to 6 stay as they are.
    time = {now.year,
            now.month,
            now.day,
            now.hour,
            now.minute,
            now.second,
            now.dayOfWeek == 0 ? 7 : now.dayOfWeek};
    return true;
}

bool SimulatedDevice::SetDeviceTime(std::int32_t m) {
    SimTerminal* t = terminal(m, "SetDeviceTime");
    if (!t) return false;
    // The terminal's time is the local time plus this offset, so zero sets it right.
    modify([](SimTerminal& fresh) { fresh.clockOffsetSeconds = 0; });
    return true;
}

bool SimulatedDevice::ReadEnrollment(std::int32_t m, std::int32_t person, std::int32_t,
                                     std::int32_t backup, std::int32_t& privilege,
                                     TemplateArray& templ, std::int32_t& password) {
    SimTerminal* t = terminal(m, "ReadEnrollment");
    if (!t) return false;
    const SimUser* u = findUser(*t, person, backup);
    if (!u) return false;
    privilege = u->privilege;
    password = u->password;
    // Copies exactly kTemplateLength values, so the stored template must have at least that many.
    std::copy_n(u->templ.begin(), kTemplateLength, templ.begin());
    return true;
}

bool SimulatedDevice::WriteEnrollment(std::int32_t m, std::int32_t person, std::int32_t,
                                      std::int32_t backup, std::int32_t privilege,
                                      const TemplateArray& templ, std::int32_t password) {
    SimTerminal* t = terminal(m, "WriteEnrollment");
    if (!t) return false;
    // Listed pairs of person and backup are refused before the file is touched.
    for (const auto& refused : t->refusedEnrolments)
        if (refused[0] == person && refused[1] == backup) return false;
    modify([&](SimTerminal& fresh) {
        SimUser* u = findUser(fresh, person, backup);
        if (!u) {
            fresh.users.push_back(SimUser{person, backup, 0, 1, 0, {}});
            // Taken after push_back, which may move the elements.
            u = &fresh.users.back();
        }
        // From here a new enrolment and an existing one are treated alike; fields not set here
        // keep their values.
        u->privilege = privilege;
        u->password = password;
        u->templ.assign(templ.begin(), templ.end());
    });
    return true;
}

}  // namespace kestrova
