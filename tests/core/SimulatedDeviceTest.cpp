#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "NamedCase.h"
#include "TestFolder.h"
#include "device/SimulatedDevice.h"
#include "support/Clock.h"
#include "support/Error.h"

namespace kestrova {
namespace {

using test::PrintTo;
using test::TestFolder;
using Json = nlohmann::ordered_json;

// Two terminals: machine 1 on Ethernet with three records and a person with three fingers,
// machine 2 on COM 3 and USB, unreachable machine 9.
Json sampleTerminals() {
    return Json::parse(R"({ "terminals": [
      { "name": "Giriş Kapısı", "machineNumber": 1,
        "ethernet": { "ip": "192.168.1.201", "port": 5005, "password": 7 },
        "log": [ [1234, 1, 2024, 3, 5, 8, 7, 45], [15, 1281, 2024, 3, 5, 17, 30, 0],
                 [16, 1, 2024, 3, 6, 8, 0, 0] ],
        "users": [ { "person": 15, "backup": 0, "privilege": 1, "password": 1234, "template": [1, -2, 3] },
                   { "person": 15, "backup": 1, "privilege": 1 },
                   { "person": 15, "backup": 2, "privilege": 3 },
                   { "person": 16, "backup": 0, "privilege": 0 } ] },
      { "name": "Yemekhane", "machineNumber": 2, "serialPort": 3, "usb": true,
        "generateLog": { "count": 1000, "seed": 42, "from": "2024-01-01" } },
      { "name": "Depo", "machineNumber": 9, "serialPort": 4, "reachable": false }
    ] })");
}

class SimulatorTest : public ::testing::Test {
  protected:
    void SetUp() override { writeJson(sampleTerminals()); }
    void writeJson(const Json& json) { folder.write("SanalCihazlar.json", json.dump(2)); }
    Json savedJson() { return Json::parse(folder.read("SanalCihazlar.json")); }
    std::vector<LogRecord> fetchAll(std::int32_t m) {
        std::vector<LogRecord> out;
        LogRecord r;
        while (device.FetchLogRecord(m, r)) out.push_back(r);
        return out;
    }

    TestFolder folder;
    SimulatedDevice device{folder.file("SanalCihazlar.json")};
};

struct ConnectCase {
    const char* name;
    int kind;  // 0 network, 1 serial
    std::int32_t m;
    std::string ip;
    std::int32_t port, password;
    bool connects;
};

class SimulatorConnect : public SimulatorTest, public ::testing::WithParamInterface<ConnectCase> {};

TEST_P(SimulatorConnect, NeedsMachineNumberAndRoute) {
    const ConnectCase& c = GetParam();
    const bool connected = c.kind == 0 ? device.ConnectNetwork(c.m, c.ip, c.port, c.password)
                                       : device.ConnectSerial(c.m, c.port, c.password);
    EXPECT_EQ(connected, c.connects);
}

INSTANTIATE_TEST_SUITE_P(
    Simulator, SimulatorConnect,
    ::testing::Values(ConnectCase{"Ethernet", 0, 1, "192.168.1.201", 5005, 7, true},
                      ConnectCase{"WrongPassword", 0, 1, "192.168.1.201", 5005, 0, false},
                      ConnectCase{"WrongPort", 0, 1, "192.168.1.201", 4370, 7, false},
                      ConnectCase{"WrongIp", 0, 1, "192.168.1.202", 5005, 7, false},
                      ConnectCase{"WrongMachine", 0, 2, "192.168.1.201", 5005, 7, false},
                      ConnectCase{"ComPort", 1, 2, "", 3, 115200, true},
                      ConnectCase{"Usb", 1, 2, "", 0, 115200, true},
                      ConnectCase{"OtherSpeed", 1, 2, "", 3, 9600, false},
                      ConnectCase{"UsbOnATerminalWithout", 1, 1, "", 0, 115200, false},
                      ConnectCase{"Unreachable", 1, 9, "", 4, 115200, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SimulatorTest, IncrementalReadsMarkTheRecordsAndWholeReadsDoNot) {
    ASSERT_TRUE(device.ConnectNetwork(1, "192.168.1.201", 5005, 7));
    std::int32_t count = -1;
    ASSERT_TRUE(device.GetDeviceStatus(1, 6, count));
    EXPECT_EQ(count, 3);
    device.SetReadMark(true);
    device.LoadLogRecords(1);
    const auto records = fetchAll(1);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].person, 1234);
    EXPECT_EQ(records[0].verifyCode, 1);
    EXPECT_EQ(records[0].second, 45);
    EXPECT_EQ(records[1].verifyCode, 1281);
    EXPECT_EQ(savedJson()["terminals"][0]["readPointer"], 3);

    // Nothing new: the next incremental read is empty; the whole log still has every record.
    device.LoadLogRecords(1);
    EXPECT_TRUE(fetchAll(1).empty());
    device.GetDeviceStatus(1, 6, count);
    EXPECT_EQ(count, 0);
    device.SetReadMark(false);
    device.GetDeviceStatus(1, 8, count);
    EXPECT_EQ(count, 3);
    device.LoadLogRecords(1);
    EXPECT_EQ(fetchAll(1).size(), 3u);
    EXPECT_EQ(savedJson()["terminals"][0]["readPointer"], 3);
}

TEST_F(SimulatorTest, GeneratedLogIsValidReproducibleAndLeftOutOfTheFile) {
    ASSERT_TRUE(device.ConnectSerial(2, 3, 115200));
    device.SetReadMark(false);
    device.LoadLogRecords(2);
    const auto first = fetchAll(2);
    ASSERT_EQ(first.size(), 1000u);
    for (const LogRecord& r : first) {
        EXPECT_TRUE(r.year >= 2024 && r.month >= 1 && r.month <= 12 && r.day >= 1 &&
                    r.day <= daysInMonth(r.year, r.month) && r.hour < 24 && r.minute < 60 &&
                    r.second < 60);
        EXPECT_TRUE(r.verifyCode == 1 || r.verifyCode == 0x501);
    }
    EXPECT_EQ(first[0].year, 2024);
    EXPECT_EQ(first[0].hour, 7);
    device.LoadLogRecords(2);
    const auto second = fetchAll(2);
    EXPECT_EQ(second[500].person, first[500].person);
    EXPECT_EQ(second[500].minute, first[500].minute);
    EXPECT_TRUE(savedJson()["terminals"][1]["log"].empty());
}

TEST_F(SimulatorTest, ClearEmptiesTheLog) {
    ASSERT_TRUE(device.ConnectSerial(2, 0, 115200));
    device.ClearLogRecords(2);
    std::int32_t count = -1;
    device.GetDeviceStatus(2, 8, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(savedJson()["terminals"][1]["generateLog"]["count"], 0);
    device.LoadLogRecords(2);
    EXPECT_TRUE(fetchAll(2).empty());
}

TEST_F(SimulatorTest, UsersPrivilegesAndEnrollments) {
    ASSERT_TRUE(device.ConnectNetwork(1, "192.168.1.201", 5005, 7));
    device.LoadUserList(1);
    std::vector<UserEntry> users;
    UserEntry u;
    while (device.FetchUser(1, u)) users.push_back(u);
    ASSERT_EQ(users.size(), 4u);
    EXPECT_EQ(users[2].person, 15);
    EXPECT_EQ(users[2].backup, 2);
    EXPECT_EQ(users[2].privilege, 3);
    EXPECT_EQ(users[2].machineNumber, 1);

    EXPECT_TRUE(device.SetUserPrivilege(1, 15, 1, 2, 0));
    EXPECT_FALSE(device.SetUserPrivilege(1, 15, 1, 7, 0));
    EXPECT_EQ(savedJson()["terminals"][0]["users"][2]["privilege"], 0);

    TemplateArray templ{};
    templ.fill(99);
    std::int32_t privilege = -1, password = -1;
    ASSERT_TRUE(device.ReadEnrollment(1, 15, 1, 0, privilege, templ, password));
    EXPECT_EQ(templ[0], 1);
    EXPECT_EQ(templ[1], -2);
    EXPECT_EQ(templ[353], 0);  // a short template is padded with zeros
    EXPECT_EQ(password, 1234);
    templ.fill(99);
    EXPECT_FALSE(device.ReadEnrollment(1, 77, 1, 0, privilege, templ, password));
    EXPECT_EQ(templ[0], 99);  // a failed read leaves the array alone

    TemplateArray written{};
    written[353] = -5;
    EXPECT_TRUE(device.WriteEnrollment(1, 77, 1, 4, 2, written, 55));
    ASSERT_TRUE(device.ReadEnrollment(1, 77, 1, 4, privilege, templ, password));
    EXPECT_EQ(templ[353], -5);
    EXPECT_EQ(privilege, 2);
    EXPECT_EQ(password, 55);
}

TEST_F(SimulatorTest, ClockFollowsTheOffsetUntilSet) {
    Json json = sampleTerminals();
    json["terminals"][0]["clockOffsetSeconds"] = 3 * 86400;
    writeJson(json);
    ASSERT_TRUE(device.ConnectNetwork(1, "192.168.1.201", 5005, 7));
    DeviceTime time;
    device.GetDeviceTime(1, time);
    const LocalDateTime later = localNow(3 * 86400);
    EXPECT_EQ(time.day, later.day);
    EXPECT_EQ(time.dayOfWeek, later.dayOfWeek == 0 ? 7 : later.dayOfWeek);
    device.SetDeviceTime(1);
    device.GetDeviceTime(1, time);
    EXPECT_EQ(time.day, localNow().day);
    EXPECT_EQ(savedJson()["terminals"][0]["clockOffsetSeconds"], 0);
}

TEST_F(SimulatorTest, LockIsKeptInTheFile) {
    ASSERT_TRUE(device.ConnectNetwork(1, "192.168.1.201", 5005, 7));
    device.EnableDevice(1, 0);
    EXPECT_EQ(savedJson()["terminals"][0]["locked"], true);
    device.EnableDevice(1, 1);
    EXPECT_EQ(savedJson()["terminals"][0]["locked"], false);
}

TEST_F(SimulatorTest, CallsNeedAConnectionAndTheMachineNumber) {
    std::int32_t count = 0;
    EXPECT_FALSE(device.GetDeviceStatus(1, 8, count));
    ASSERT_TRUE(device.ConnectNetwork(1, "192.168.1.201", 5005, 7));
    EXPECT_FALSE(device.LoadLogRecords(2));
    device.Disconnect();
    EXPECT_FALSE(device.LoadLogRecords(1));
}

TEST_F(SimulatorTest, FaultMakesTheCallLayerFailAfterSomeFetches) {
    Json json = sampleTerminals();
    json["terminals"][0]["faults"] = {{"errorAfterFetches", 2}, {"errorText", "Hat koptu"}};
    writeJson(json);
    ASSERT_TRUE(device.ConnectNetwork(1, "192.168.1.201", 5005, 7));
    device.LoadLogRecords(1);
    LogRecord r;
    EXPECT_TRUE(device.FetchLogRecord(1, r));
    EXPECT_TRUE(device.FetchLogRecord(1, r));
    try {
        device.FetchLogRecord(1, r);
        FAIL();
    } catch (const DeviceError& e) {
        EXPECT_STREQ(e.what(), "Hat koptu");
    }
}

TEST_F(SimulatorTest, UnknownKeysSurviveAWrite) {
    Json json = sampleTerminals();
    json["not"] = "kept";
    json["terminals"][0]["note"] = "ön kapı";
    writeJson(json);
    ASSERT_TRUE(device.ConnectNetwork(1, "192.168.1.201", 5005, 7));
    device.EnableDevice(1, 1);
    EXPECT_EQ(savedJson()["not"], "kept");
    EXPECT_EQ(savedJson()["terminals"][0]["note"], "ön kapı");
}

// Faults of any operation: its nth call fails with a text, calls after n answer false, and a
// terminal refuses one enrolment.
TEST_F(SimulatorTest, FaultsMakeAnyCallFailOrRefuse) {
    Json json = sampleTerminals();
    json["terminals"][0]["faults"] = Json::parse(R"({
        "calls": [ { "operation": "ReadEnrollment", "call": 2, "errorText": "Okuma zaman aşımı" },
                   { "operation": "SetDeviceTime", "after": 0, "answerFalse": true } ],
        "refuseEnrollments": [ [15, 2] ] })");
    writeJson(json);
    ASSERT_TRUE(device.ConnectNetwork(1, "192.168.1.201", 5005, 7));
    std::int32_t privilege = 0, password = 0;
    TemplateArray templ{};
    EXPECT_TRUE(device.ReadEnrollment(1, 15, 1, 0, privilege, templ, password));
    try {
        device.ReadEnrollment(1, 15, 1, 1, privilege, templ, password);
        FAIL();
    } catch (const DeviceError& e) {
        EXPECT_EQ(std::string(e.what()), "Okuma zaman aşımı");
    }
    EXPECT_TRUE(device.ReadEnrollment(1, 15, 1, 2, privilege, templ, password));
    EXPECT_FALSE(device.SetDeviceTime(1));
    EXPECT_FALSE(device.WriteEnrollment(1, 15, 1, 2, 0, templ, 0));
    EXPECT_TRUE(device.WriteEnrollment(1, 15, 1, 3, 0, templ, 0));
    EXPECT_EQ(savedJson()["terminals"][0]["faults"]["refuseEnrollments"][0][1], 2);
}

// Two programs on the same terminals: a change by one never undoes the other's.
TEST_F(SimulatorTest, ChangesAreMadeOnTheFileAsItIsNow) {
    SimulatedDevice window(folder.file("SanalCihazlar.json"));
    ASSERT_TRUE(window.ConnectSerial(2, 3, 115200));  // reads the file now
    ASSERT_TRUE(device.ConnectSerial(2, 0, 115200));
    device.SetReadMark(true);
    device.LoadLogRecords(2);  // the other program reads every record
    EXPECT_EQ(savedJson()["terminals"][1]["readPointer"], 1000);
    EXPECT_TRUE(window.SetDeviceTime(2));  // from a copy read before that
    EXPECT_EQ(savedJson()["terminals"][1]["readPointer"], 1000);
    window.SetReadMark(true);
    window.LoadLogRecords(2);
    LogRecord r;
    EXPECT_FALSE(window.FetchLogRecord(2, r));  // nothing left to read twice
}

struct BadFileCase {
    const char* name;
    std::string content;
    std::string mentions;
};

class SimulatorBadFile : public ::testing::TestWithParam<BadFileCase> {};

TEST_P(SimulatorBadFile, IsAClearError) {
    TestFolder folder;
    if (!GetParam().content.empty()) folder.write("s.json", GetParam().content);
    SimulatedDevice device(folder.file("s.json"));
    try {
        device.ConnectSerial(1, 0, 115200);
        FAIL();
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("s.json"), std::string::npos) << text;
        EXPECT_NE(text.find(GetParam().mentions), std::string::npos) << text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Simulator, SimulatorBadFile,
    ::testing::Values(
        BadFileCase{"Missing", "", "açılamıyor"},
        BadFileCase{"Syntax", "{\n  \"terminals\": [ { \"name\": } ]\n}", "2. satır"},
        BadFileCase{"WrongType", R"({"terminals":[{"machineNumber":"bir"}]})",
                    "terminals[0].machineNumber"},
        BadFileCase{"ShortRecord", R"({"terminals":[{"log":[[1,2,3]]}]})", "terminals[0].log[0]"},
        BadFileCase{"BadDate", R"({"terminals":[{"generateLog":{"count":1,"from":"2024-02-30"}}]})",
                    "generateLog.from"},
        BadFileCase{"PointerBeyondLog", R"({"terminals":[{"readPointer":5}]})", "readPointer"},
        BadFileCase{"NumberTooLargeForAnyType", R"({"terminals":[{"machineNumber":1e400}]})",
                    "bir sayı çok büyük"},
        BadFileCase{"NumberTooLargeForItsField",
                    R"({"terminals":[{"readPointer":18446744073709551615}]})", "readPointer"},
        BadFileCase{"FaultWithoutOperation", R"({"terminals":[{"faults":{"calls":[{}]}}]})",
                    "faults.calls[0].operation"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova
