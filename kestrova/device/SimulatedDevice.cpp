#include "device/SimulatedDevice.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "support/Clock.h"

namespace kestrova {
namespace {

constexpr std::int32_t kBaudRate = 115200;

struct NetworkRoute {
    const std::string& ip;
    std::int32_t port, password;
};

void delay(const SimTerminal& t) {
    if (t.callDelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(t.callDelayMs));
}

}  // namespace

SimulatedDevice::SimulatedDevice(std::string path) : path_(std::move(path)) {}

bool SimulatedDevice::connectTo(std::int32_t m, bool (*matches)(const SimTerminal&, const void*),
                                const void* route) {
    Disconnect();
    state_ = readSimulatorFile(path_);
    for (std::size_t i = 0; i < state_.terminals.size(); ++i) {
        const SimTerminal& t = state_.terminals[i];
        if (t.machineNumber != m || !matches(t, route)) continue;
        delay(t);
        if (!t.reachable) return false;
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
        &route);
}

bool SimulatedDevice::ConnectSerial(std::int32_t m, std::int32_t port, std::int32_t baudRate) {
    if (baudRate != kBaudRate) {
        Disconnect();
        return false;
    }
    return connectTo(
        m,
        [](const SimTerminal& t, const void* r) {
            const std::int32_t want = *static_cast<const std::int32_t*>(r);
            return want == 0 ? t.usb : want > 0 && t.serialPort == want;
        },
        &port);
}

void SimulatedDevice::Disconnect() {
    connected_ = -1;
    logNext_ = logEnd_ = 0;
    fetches_ = 0;
    userList_.clear();
    userNext_ = 0;
}

SimTerminal* SimulatedDevice::terminal(std::int32_t m) {
    if (connected_ < 0) return nullptr;
    SimTerminal& t = state_.terminals[static_cast<std::size_t>(connected_)];
    delay(t);
    return t.machineNumber == m ? &t : nullptr;
}

void SimulatedDevice::save() {
    writeSimulatorFile(path_, state_);
}

SimUser* SimulatedDevice::findUser(SimTerminal& t, std::int32_t person, std::int32_t backup) {
    const auto it = std::find_if(t.users.begin(), t.users.end(), [&](const SimUser& u) {
        return u.person == person && u.backup == backup;
    });
    return it == t.users.end() ? nullptr : &*it;
}

bool SimulatedDevice::EnableDevice(std::int32_t m, std::int32_t enable) {
    SimTerminal* t = terminal(m);
    if (!t) return false;
    t->locked = enable == 0;
    save();
    return true;
}

bool SimulatedDevice::GetDeviceStatus(std::int32_t m, std::int32_t index, std::int32_t& value) {
    SimTerminal* t = terminal(m);
    if (!t) return false;
    std::int64_t count;
    switch (index) {
        case 6:
            count = t->recordCount() - t->readPointer;
            break;
        case 8:
            count = t->recordCount();
            break;
        case 1:
            count = static_cast<std::int64_t>(t->users.size());
            break;
        default:
            return false;
    }
    value = static_cast<std::int32_t>(std::min<std::int64_t>(count, INT32_MAX));
    return true;
}

bool SimulatedDevice::LoadLogRecords(std::int32_t m) {
    SimTerminal* t = terminal(m);
    if (!t) return false;
    logEnd_ = t->recordCount();
    if (readMark_) {
        logNext_ = t->readPointer;
        if (t->readPointer != logEnd_) {
            t->readPointer = logEnd_;
            save();
        }
    } else {
        logNext_ = 0;
    }
    return true;
}

bool SimulatedDevice::FetchLogRecord(std::int32_t m, LogRecord& record) {
    SimTerminal* t = terminal(m);
    if (!t || logNext_ >= logEnd_) return false;
    if (t->errorAfterFetches >= 0 && fetches_ >= t->errorAfterFetches)
        throw DeviceError(t->errorText.empty() ? "Cihazla iletişim koptu" : t->errorText);
    const SimLogRecord r = t->record(logNext_++);
    ++fetches_;
    record = {t->machineNumber, r[0], t->machineNumber, r[1], r[2], r[3], r[4], r[5], r[6], r[7]};
    return true;
}

bool SimulatedDevice::ClearLogRecords(std::int32_t m) {
    SimTerminal* t = terminal(m);
    if (!t) return false;
    t->log.clear();
    t->generateCount = 0;
    t->readPointer = 0;
    logNext_ = logEnd_ = 0;
    save();
    return true;
}

bool SimulatedDevice::LoadUserList(std::int32_t m) {
    SimTerminal* t = terminal(m);
    if (!t) return false;
    userList_ = t->users;
    userNext_ = 0;
    return true;
}

bool SimulatedDevice::FetchUser(std::int32_t m, UserEntry& user) {
    SimTerminal* t = terminal(m);
    if (!t || userNext_ >= userList_.size()) return false;
    const SimUser& u = userList_[userNext_++];
    user = {u.person, t->machineNumber, u.backup, u.privilege, u.enabled};
    return true;
}

bool SimulatedDevice::SetUserPrivilege(std::int32_t m, std::int32_t person, std::int32_t,
                                       std::int32_t backup, std::int32_t privilege) {
    SimTerminal* t = terminal(m);
    if (!t) return false;
    SimUser* u = findUser(*t, person, backup);
    if (!u) return false;
    u->privilege = privilege;
    save();
    return true;
}

bool SimulatedDevice::GetDeviceTime(std::int32_t m, DeviceTime& time) {
    SimTerminal* t = terminal(m);
    if (!t) return false;
    const LocalDateTime now = localNow(t->clockOffsetSeconds);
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
    SimTerminal* t = terminal(m);
    if (!t) return false;
    t->clockOffsetSeconds = 0;
    save();
    return true;
}

bool SimulatedDevice::ReadEnrollment(std::int32_t m, std::int32_t person, std::int32_t,
                                     std::int32_t backup, std::int32_t& privilege,
                                     TemplateArray& templ, std::int32_t& password) {
    SimTerminal* t = terminal(m);
    if (!t) return false;
    const SimUser* u = findUser(*t, person, backup);
    if (!u) return false;
    privilege = u->privilege;
    password = u->password;
    std::copy_n(u->templ.begin(), kTemplateLength, templ.begin());
    return true;
}

bool SimulatedDevice::WriteEnrollment(std::int32_t m, std::int32_t person, std::int32_t,
                                      std::int32_t backup, std::int32_t privilege,
                                      const TemplateArray& templ, std::int32_t password) {
    SimTerminal* t = terminal(m);
    if (!t) return false;
    SimUser* u = findUser(*t, person, backup);
    if (!u) {
        t->users.push_back(SimUser{person, backup, 0, 1, 0, {}});
        u = &t->users.back();
    }
    u->privilege = privilege;
    u->password = password;
    u->templ.assign(templ.begin(), templ.end());
    save();
    return true;
}

}  // namespace kestrova
