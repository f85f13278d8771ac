// The terminal's host process (kestrova-cihaz) against the simulated terminals: the same answers
// as the simulator in this process, batches and their faults included; a host that is killed,
// hangs, is not ours or answers nonsense makes the call throw and leaves no process behind.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/stat.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "NamedCase.h"
#include "TestFolder.h"
#include "device/CreateDeviceControl.h"
#include "device/SimulatedDevice.h"
#include "device/TerminalHost.h"
#include "support/ChildProcess.h"
#include "support/CommandLine.h"
#include "support/Error.h"
#include "support/Files.h"
#include "support/Text.h"

namespace kestrova {
namespace {

using namespace std::chrono_literals;
using test::PrintTo;
using test::TestFolder;

std::string hostProgram() {
#ifdef _WIN32
    return executableFolder() + "..\\kestrova\\kestrova-cihaz.exe";
#else
    return executableFolder() + "../kestrova/kestrova-cihaz";
#endif
}

// The environment variable `name` is `value` while it lives (for the processes started
// meanwhile, which read it at their start); then it is as before.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        set(value.c_str());
    }
    ~ScopedVariable() { set(old_ ? old_->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void set(const char* value) {
#ifdef _WIN32
        _putenv_s(name_, value ? value : "");
#else
        if (value)
            setenv(name_, value, 1);
        else
            unsetenv(name_);
#endif
    }
    const char* name_;
    std::optional<std::string> old_;
};

// KESTROVA_SIMULATOR names `path` while it lives.
struct SimulatorVariable : ScopedVariable {
    explicit SimulatorVariable(const std::string& path)
        : ScopedVariable(kSimulatorVariable, path) {}
};

// This very test program, by its full path.
std::string ownProgram() {
#ifdef _WIN32
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return fromPath(std::filesystem::path(self));
#else
    return std::filesystem::read_symlink("/proc/self/exe").string();
#endif
}

// True while the process exists, a zombie included.
bool processExists(long pid) {
#ifdef _WIN32
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process) return false;
    const bool running = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return running;
#else
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH;
#endif
}

void killProcess(long pid) {
#ifdef _WIN32
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(pid));
    ASSERT_NE(process, nullptr);
    TerminateProcess(process, 9);
    CloseHandle(process);
#else
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
#endif
}

// A host on the simulator file `name` of the folder, with a short call limit.
class HostedTerminals {
  public:
    HostedTerminals(const TestFolder& folder, const std::string& name,
                    std::chrono::milliseconds limit = 60s) {
        const SimulatorVariable simulator(folder.file(name));
        TerminalHostOptions options;
        options.program = hostProgram();
        options.callLimit = limit;
        control = std::make_unique<TerminalHostControl>(folder.path(), options);
    }
    std::unique_ptr<TerminalHostControl> control;
};

std::string describe(const LogRecord& r) {
    return format("%d %d %d %d %04d-%02d-%02d %02d:%02d:%02d", r.terminalMachineNumber, r.person,
                  r.enrolMachineNumber, r.verifyCode, r.year, r.month, r.day, r.hour, r.minute,
                  r.second);
}

// What a session of the program's usual calls gives, one line per answer or failure.
std::vector<std::string> session(DeviceControl& d) {
    std::vector<std::string> out;
    const auto step = [&out](const char* what, const std::function<std::string()>& call) {
        try {
            out.push_back(std::string(what) + ": " + call());
        } catch (const DeviceError& e) {
            out.push_back(std::string(what) + ": DeviceError " + e.what());
        } catch (const Error& e) {
            out.push_back(std::string(what) + ": Error " + e.what());
        }
    };
    const auto yes = [](bool b) { return std::string(b ? "true" : "false"); };
    step("wrong password", [&] { return yes(d.ConnectNetwork(1, "10.0.0.9", 5005, 1)); });
    step("connect", [&] { return yes(d.ConnectNetwork(1, "10.0.0.9", 5005, 7)); });
    step("read mark", [&] { return yes(d.ReadMark()); });
    step("disable", [&] { return yes(d.EnableDevice(1, 0)); });
    for (const bool mark : {false, true}) {
        step("set read mark", [&] {
            d.SetReadMark(mark);
            return yes(d.ReadMark());
        });
        for (const std::int32_t index : {6, 8}) {
            step("status", [&] {
                std::int32_t value = -1;
                const bool ok = d.GetDeviceStatus(1, index, value);
                return yes(ok) + " " + std::to_string(value);
            });
        }
        step("load", [&] { return yes(d.LoadLogRecords(1)); });
        // Every record until false or a failure, then one more call after it.
        for (int round = 0; round < 2; ++round) {
            int count = 0;
            std::string last;
            step("fetch", [&] {
                LogRecord r;
                while (d.FetchLogRecord(1, r)) {
                    ++count;
                    last = describe(r);
                }
                return format("%d records, last %s", count, last.c_str());
            });
            if (count > 0) out.push_back(format("fetched %d, last %s", count, last.c_str()));
        }
    }
    step("users", [&] {
        if (!d.LoadUserList(1)) return std::string("not loaded");
        std::string users;
        UserEntry u;
        while (d.FetchUser(1, u))
            users += format("[%d %d %d %d %d]", u.person, u.machineNumber, u.backup, u.privilege,
                            u.enabled);
        return users;
    });
    step("privilege", [&] { return yes(d.SetUserPrivilege(1, 15, 1, 0, 3)); });
    TemplateArray written{};
    for (int i = 0; i < kTemplateLength; ++i)
        written[static_cast<std::size_t>(i)] = i * 997 - 150000;
    step("write enrolment", [&] { return yes(d.WriteEnrollment(1, 77, 1, 2, 1, written, 4321)); });
    for (const std::int32_t person : {77, 15, 999}) {
        step("read enrolment", [&] {
            std::int32_t privilege = -1, password = -1;
            TemplateArray templ{};
            const bool ok =
                d.ReadEnrollment(1, person, 1, person == 77 ? 2 : 0, privilege, templ, password);
            long long weighted = 0;  // every value in its place
            for (std::size_t i = 0; i < templ.size(); ++i) weighted += (i + 1) * templ[i];
            return yes(ok) + format(" %d %d template %d...%d %lld", privilege, password, templ[0],
                                    templ[kTemplateLength - 1], weighted);
        });
    }
    step("clock", [&] {
        DeviceTime t;
        const bool ok = d.GetDeviceTime(1, t);
        return yes(ok) + format(" %04d-%02d-%02d day %d", t.year, t.month, t.day, t.dayOfWeek);
    });
    step("set clock", [&] { return yes(d.SetDeviceTime(1)); });
    step("clear", [&] { return yes(d.ClearLogRecords(1)); });
    step("status after clear", [&] {
        std::int32_t value = -1;
        return yes(d.GetDeviceStatus(1, 8, value)) + " " + std::to_string(value);
    });
    step("other machine", [&] { return yes(d.EnableDevice(2, 1)); });
    step("disconnect", [&] {
        d.Disconnect();
        return std::string("done");
    });
    step("after disconnect", [&] { return yes(d.EnableDevice(1, 1)); });
    return out;
}

struct SessionCase {
    const char* name;
    const char* faults;  // the terminal's "faults"
    const char* shows;   // a line of the session that shows it did what the case is for
};

class HostedSession : public ::testing::TestWithParam<SessionCase> {};

// 9003 records cross two batch boundaries; a fault at a fetch inside the second batch must
// arrive at the same record, and the call after it must answer as in process.
TEST_P(HostedSession, GivesTheAnswersOfTheSimulatorInProcess) {
    const std::string terminals = format(
        R"({ "terminals": [ { "machineNumber": 1, "readPointer": 2,
            "ethernet": { "ip": "10.0.0.9", "port": 5005, "password": 7 },
            "log": [ [1234, 257, 2024, 3, 5, 8, 7, 45], [15, 1, 2024, 3, 6, 17, 30, 0],
                     [-3, 99, 1999, 13, 32, 25, 61, 61] ],
            "generateLog": { "count": 9000, "seed": 4, "from": "2024-01-01" },
            "users": [ { "person": 15, "backup": 0, "privilege": 1, "password": 5, "template": [1, -2, 3] },
                       { "person": 16, "backup": 1, "privilege": 0, "enabled": 0 } ],
            "faults": %s } ] })",
        GetParam().faults);
    TestFolder folder;
    folder.write("hosted.json", terminals);
    folder.write("direct.json", terminals);
    SimulatedDevice direct(folder.file("direct.json"));
    const std::vector<std::string> expected = session(direct);
    HostedTerminals hosted(folder, "hosted.json");
    EXPECT_EQ(session(*hosted.control), expected);
    EXPECT_EQ(folder.read("hosted.json"), folder.read("direct.json"));
    EXPECT_NE(std::find(expected.begin(), expected.end(), GetParam().shows), expected.end())
        << ::testing::PrintToString(expected);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, HostedSession,
    ::testing::Values(SessionCase{"none", R"({ "errorAfterFetches": -1 })",
                                  "fetch: 9003 records, last 1 40 1 1281 2024-01-20 00:58:19"},
                      SessionCase{
                          "errorInSecondBatch",
                          R"({ "errorAfterFetches": 5000, "errorText": "Hat koptu: ğüşıöç" })",
                          "fetched 5000, last 1 33 1 1281 2024-01-11 16:49:04"},
                      SessionCase{"errorAtFirstFetch",
                                  R"({ "errorAfterFetches": 0, "errorText": "Hat koptu: ğüşıöç" })",
                                  "fetch: DeviceError Hat koptu: ğüşıöç"},
                      SessionCase{"callsFailAndRefuse",
                                  R"({ "errorAfterFetches": -1, "calls": [
                        { "operation": "FetchLogRecord", "call": 4001, "errorText": "Hat koptu: ğüşıöç" },
                        { "operation": "FetchUser", "call": 2, "answerFalse": true },
                        { "operation": "ReadEnrollment", "call": 2, "errorText": "Şablon okunamadı" },
                        { "operation": "SetDeviceTime", "call": 1, "answerFalse": true } ] })",
                                  "read enrolment: DeviceError Şablon okunamadı"}),
    [](const auto& info) { return std::string(info.param.name); });

constexpr const char* kSlowTerminal = R"({ "terminals": [ { "machineNumber": 1, "usb": true,
    "log": [ [1, 1, 2024, 3, 5, 8, 0, 0], [2, 1, 2024, 3, 5, 9, 0, 0], [3, 1, 2024, 3, 5, 10, 0, 0] ],
    "faults": { "callDelayMs": %d } } ] })";

// The host killed while a fetch waits for its batch: that call and every later one throw, and
// the process is reaped.
TEST(TerminalHost, AHostKilledMidFetchFailsTheCallAndLeavesNoProcess) {
    TestFolder folder;
    folder.write("slow.json", format(kSlowTerminal, 300));
    HostedTerminals hosted(folder, "slow.json");
    DeviceControl& d = *hosted.control;
    ASSERT_TRUE(d.ConnectSerial(1, 0, 115200));
    ASSERT_TRUE(d.LoadLogRecords(1));
    const long pid = hosted.control->hostProcessId();
    std::thread killer([pid] {
        std::this_thread::sleep_for(500ms);
        killProcess(pid);
    });
    LogRecord r;
    try {
        d.FetchLogRecord(1, r);
        ADD_FAILURE() << "a fetch from a killed host succeeded";
    } catch (const DeviceError& e) {
        EXPECT_NE(std::string(e.what()).find("beklenmedik biçimde sona erdi"), std::string::npos)
            << e.what();
    }
    killer.join();
    EXPECT_FALSE(processExists(pid));
    EXPECT_THROW(d.EnableDevice(1, 1), DeviceError);
    EXPECT_THROW(d.FetchLogRecord(1, r), DeviceError);
}

// A host that does not answer within the limit is killed, and the call says so.
TEST(TerminalHost, AHostThatHangsIsKilledAtTheLimit) {
    TestFolder folder;
    folder.write("slow.json", format(kSlowTerminal, 5000));
    HostedTerminals hosted(folder, "slow.json", 500ms);
    const long pid = hosted.control->hostProcessId();
    const auto started = std::chrono::steady_clock::now();
    try {
        hosted.control->ConnectSerial(1, 0, 115200);
        ADD_FAILURE() << "a hung host answered";
    } catch (const DeviceError& e) {
        EXPECT_NE(std::string(e.what()).find("500 milisaniye içinde yanıt vermedi"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, 3s);
    EXPECT_FALSE(processExists(pid));
    EXPECT_THROW(hosted.control->Disconnect(), DeviceError);
}

// Started with KESTROVA_HOST_PARENT naming a program folder, this program only starts a host,
// sets it on a long call, says the host's process id and waits to be killed.
const bool parentOfAHost = [] {
    const char* folder = std::getenv("KESTROVA_HOST_PARENT");
    if (!folder) return false;
    TerminalHostOptions options;
    options.program = hostProgram();
    static TerminalHostControl device(folder, options);
    std::thread([] { device.ConnectSerial(1, 0, 115200); }).detach();
    std::this_thread::sleep_for(500ms);  // the call is in the host
    std::printf("hazir %ld\n", device.hostProcessId());
    std::fflush(stdout);
    for (;;) std::this_thread::sleep_for(1h);
}();

// True while the process runs; a zombie has ended.
bool processRuns(long pid) {
#ifdef _WIN32
    return processExists(pid);
#else
    std::string stat;
    try {
        stat = readWholeFile("/proc/" + std::to_string(pid) + "/stat");
    } catch (const Error&) {
        return false;
    }
    const std::size_t name = stat.rfind(')');
    return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] != 'Z';
#endif
}

// A program killed while its host is inside a terminal call takes the host with it: the host
// does not go on holding the terminal until its call ends.
TEST(TerminalHost, AHostEndsWithItsProgram) {
    TestFolder folder;
    folder.write("slow.json", format(kSlowTerminal, 60000));
    const SimulatorVariable simulator(folder.file("slow.json"));
    std::optional<ChildProcess> parent;
    {
        const ScopedVariable role("KESTROVA_HOST_PARENT", folder.path());
        parent.emplace(ownProgram(), std::vector<std::string>{});
    }
    std::string said;
    char buffer[64];
    std::size_t got = 0;
    while (said.find('\n') == std::string::npos &&
           parent->read(buffer, sizeof buffer, got, 30s) == ChildProcess::Outcome::Done)
        said.append(buffer, got);
    ASSERT_EQ(said.rfind("hazir ", 0), 0u) << said;
    const long host = std::stol(said.substr(6));
    ASSERT_TRUE(processRuns(host));
    parent->kill();
    for (int wait = 0; wait < 100 && processRuns(host); ++wait) std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(processRuns(host));
}

TEST(TerminalHost, TheDestructorEndsTheHost) {
    TestFolder folder;
    folder.write("slow.json", format(kSlowTerminal, 0));
    HostedTerminals hosted(folder, "slow.json");
    ASSERT_TRUE(hosted.control->ConnectSerial(1, 0, 115200));
    const long pid = hosted.control->hostProcessId();
    hosted.control.reset();
    EXPECT_FALSE(processExists(pid));
}

// A failure that is not the call layer's (here the simulator's own file) stays an Error.
TEST(TerminalHost, AnErrorThatIsNotTheDevicesStaysAnError) {
    TestFolder folder;
    folder.write("broken.json", "{ \"terminals\": [ ");
    HostedTerminals hosted(folder, "broken.json");
    try {
        hosted.control->ConnectSerial(1, 0, 115200);
        ADD_FAILURE() << "a broken simulator file connected";
    } catch (const DeviceError& e) {
        ADD_FAILURE() << "came as a DeviceError: " << e.what();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("broken.json"), std::string::npos) << e.what();
    }
}

// The host itself against requests that no program of ours sends: it answers none of them and
// ends with status 3; a request it understands still gets its answer first.
struct BadRequestCase {
    const char* name;
    std::string bytes;
};

class TerminalHostProgram : public ::testing::TestWithParam<BadRequestCase> {};

TEST_P(TerminalHostProgram, EndsAtAMalformedRequest) {
    TestFolder folder;
    std::optional<ChildProcess> started;
    {
        const SimulatorVariable simulator(folder.file("SanalCihazlar.json"));
        started.emplace(hostProgram(), std::vector<std::string>{"--folder", folder.path()});
    }
    ChildProcess& host = *started;
    const auto readAll = [&host] {
        std::string got;
        char buffer[256];
        std::size_t n = 0;
        while (host.read(buffer, sizeof buffer, n, 10s) == ChildProcess::Outcome::Done)
            got.append(buffer, n);
        return got;
    };
    // Disconnect, understood, then the bad one.
    const std::string disconnect("\x01\x00\x00\x00\x03", 5);
    ASSERT_EQ(host.write(disconnect + GetParam().bytes, 10s), ChildProcess::Outcome::Done);
    host.closeInput();  // a request cut short stays cut short
    EXPECT_EQ(readAll(), std::string("kestrova-cihaz 1\n\x02\x00\x00\x00\x00\x01"
                                     "\x02\x00\x00\x00\x00\x01",
                                     29));
    host.finish(10s);
    EXPECT_EQ(host.exitDescription(), "çıkış kodu 3");
}

INSTANTIATE_TEST_SUITE_P(
    Requests, TerminalHostProgram,
    ::testing::Values(BadRequestCase{"oversized", std::string("\xff\xff\xff\x7f", 4)},
                      BadRequestCase{"empty", std::string("\x00\x00\x00\x00", 4)},
                      BadRequestCase{"unknownOperation", std::string("\x01\x00\x00\x00\x63", 5)},
                      BadRequestCase{"bytesAfterTheInputs",
                                     std::string("\x06\x00\x00\x00\x06\x01\x00\x00\x00\x00", 10)},
                      BadRequestCase{"cutShort", std::string("\x09\x00\x00\x00\x04\x01", 6)},
                      BadRequestCase{"textLongerThanTheFrame",
                                     std::string("\x09\x00\x00\x00\x01\x01\x00\x00\x00"
                                                 "\xff\x00\x00\x00",
                                                 13)}),
    [](const auto& info) { return std::string(info.param.name); });

// What CreateProcessW is given for the arguments (CommandLineToArgvW's reading is checked
// under Wine).
TEST(WindowsCommandLine, QuotesOnlyWhereTheReadingNeedsIt) {
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"C:\\K\\kestrova-cihaz.exe", "--folder", "C:\\K\\"},
         "C:\\K\\kestrova-cihaz.exe --folder C:\\K\\"},
        {{"C:\\Şube Kayıtları\\"}, "\"C:\\Şube Kayıtları\\\\\""},
        {{""}, "\"\""},
        {{"a\"b"}, "\"a\\\"b\""},
        {{"a\\\\\"b c"}, "\"a\\\\\\\\\\\"b c\""},
        {{"a\\b c"}, "\"a\\b c\""},
        {{"tab\there", "x"}, "\"tab\there\" x"},
    };
    for (const auto& c : cases) EXPECT_EQ(quotedCommandLine(c.arguments), c.line) << c.line;
}

#ifndef _WIN32

// Hosts that are not kestrova-cihaz, or that answer what no host answers.
struct FakeHostCase {
    const char* name;
    const char* script;  // the body of a shell script that stands in for the host
    bool failsAtStart;
    const char* text;  // a piece of the message
};

class FakeHost : public ::testing::TestWithParam<FakeHostCase> {};

TEST_P(FakeHost, IsRefusedWithAMessage) {
    ASSERT_EQ(::access("/bin/sh", X_OK), 0) << "the test needs /bin/sh";
    TestFolder folder;
    const std::string program = folder.file("host.sh");
    folder.write("host.sh", std::string("#!/bin/sh\n") + GetParam().script + "\n");
    ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
    TerminalHostOptions options;
    options.program = program;
    options.callLimit = 2s;
    std::string message;
    long pid = 0;
    try {
        TerminalHostControl control(folder.path(), options);
        pid = control.hostProcessId();
        EXPECT_FALSE(GetParam().failsAtStart) << "started";
        try {
            control.ConnectSerial(1, 0, 115200);
            ADD_FAILURE() << "the call succeeded";
        } catch (const DeviceError& e) {
            message = e.what();
        }
        EXPECT_THROW(control.Disconnect(), DeviceError);
        EXPECT_FALSE(processExists(pid));
    } catch (const DeviceError& e) {
        ADD_FAILURE() << "a start failure came as a DeviceError: " << e.what();
    } catch (const Error& e) {
        EXPECT_TRUE(GetParam().failsAtStart) << e.what();
        message = e.what();
    }
    EXPECT_NE(message.find(GetParam().text), std::string::npos) << message;
}

// After the hello and a start frame (Ok, ReadMark true), the script reads one byte of the
// request and replies.
#define KESTROVA_HELLO \
    "printf 'kestrova-cihaz 1\\n\\002\\000\\000\\000\\000\\001'; head -c 1 >/dev/null; "

INSTANTIATE_TEST_SUITE_P(
    Replies, FakeHost,
    ::testing::Values(
        FakeHostCase{"notAProgram", "exit 0", true, "sona erdi"},
        FakeHostCase{"anotherVersion", "printf 'kestrova-cihaz 2\\n'; sleep 5", true,
                     "sürümünden değil"},
        FakeHostCase{"silentAtStart", "sleep 30", true, "yanıt vermedi"},
        FakeHostCase{"oversizedFrame", KESTROVA_HELLO "printf '\\377\\377\\377\\377'; sleep 5",
                     false, "bozuk bir yanıt"},
        FakeHostCase{"bytesAfterTheResult",
                     KESTROVA_HELLO "printf '\\003\\000\\000\\000\\000\\001\\001'; sleep 5", false,
                     "bozuk bir yanıt"},
        FakeHostCase{"cutShort", KESTROVA_HELLO "printf '\\010\\000\\000\\000\\000'; exit 0", false,
                     "beklenmedik biçimde sona erdi (çıkış kodu 0)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TerminalHost, AProgramThatIsMissingIsAnError) {
    TestFolder folder;
    TerminalHostOptions options;
    options.program = folder.file("no-such-host");
    try {
        TerminalHostControl control(folder.path(), options);
        FAIL() << "a missing host started";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("no-such-host"), std::string::npos) << e.what();
    }
}

#endif

}  // namespace
}  // namespace kestrova
