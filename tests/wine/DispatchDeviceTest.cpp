// DispatchDevice against the registered test control, in process and out of process through
// the COM surrogate: every operation with its outputs, templates, and a raised error.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first
#include <ocidl.h>
#include <tlhelp32.h>

#include <vector>

#include "../core/TestFolder.h"
#include "device/DispatchDevice.h"
#include "support/Clock.h"

namespace kestrova {
namespace {

using test::TestFolder;

// Two terminals that the tests reach by different routes: number 1 over the network with password
// 7, number 2 through ConnectSerial. A log row begins with person, verify code and year and ends
// with minute and second, so the first row is person 1234 with code 1281 at minute 7, second 45.
// The tests compare against these numbers, so a change here has to be made there too.
constexpr const char* kTerminals = R"({ "terminals": [
  { "name": "Giriş", "machineNumber": 1, "ethernet": { "ip": "192.168.1.201", "port": 5005, "password": 7 },
    "log": [ [1234, 1281, 2024, 3, 5, 8, 7, 45], [15, 1, 2024, 3, 6, 17, 30, 0] ],
    "users": [ { "person": 15, "backup": 2, "privilege": 3, "password": 4321, "template": [1, -2, 3] } ] },
  { "name": "Bozuk", "machineNumber": 2, "usb": true, "log": [ [1, 1, 2024, 1, 1, 1, 1, 1] ],
    "faults": { "errorAfterFetches": 0, "errorText": "Bağlantı koptu: ğüşıöç" } } ] })";

// Passes a setting to the test control through the registry of the current user. In the surrogate
// case the control lives in another process, which shares no variables with this one but can read
// the same key. An empty value removes the setting instead of storing an empty string.
void setTestSetting(const char* name, const std::string& value) {
    HKEY key;
    RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KestrovaTest", 0, nullptr, 0, KEY_WRITE, nullptr,
                    &key, nullptr);
    // The stored size counts the terminating null, as REG_SZ data requires: "i2" is written as 3
    // bytes.
    if (value.empty())
        RegDeleteValueA(key, name);
    else
        RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

void useSimulatorFile(const std::string& path) {
    setTestSetting("SimulatorFile", path);
}

// Ends every COM surrogate process, as a crash of the vendor's control would.
int killSurrogates() {
    // Matches by process name alone, so each dllhost.exe that this account may terminate is ended,
    // whichever component it hosts. The result counts only successful terminations, which lets the
    // caller assert that there was a surrogate to end.
    int killed = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless dwSize is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry)) {
        if (lstrcmpiW(entry.szExeFile, L"dllhost.exe") != 0) continue;
        // A process that cannot be opened is skipped. SYNCHRONIZE is asked for because the wait
        // below needs it.
        if (HANDLE process =
                OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, entry.th32ProcessID)) {
            if (TerminateProcess(process, 1)) ++killed;
            // TerminateProcess only starts the ending. Waiting, for 5 seconds at most, keeps the
            // caller's next call from meeting a surrogate that is still going down.
            WaitForSingleObject(process, 5000);
            CloseHandle(process);
        }
    }
    CloseHandle(snapshot);
    return killed;
}

// Runs each test once per class context, the parameter handed to DispatchDevice. Every test gets
// its own folder and a new terminal file, so a cleared log or a written template does not reach
// the next one. The device is declared after the folder and is therefore destroyed first, while
// the file still exists.
class DispatchDeviceTest : public ::testing::TestWithParam<unsigned long> {
  protected:
    // The file and the setting that names it are in place before the device is made, so the
    // control finds them however early it looks.
    void SetUp() override {
        folder.write("SanalCihazlar.json", kTerminals);
        useSimulatorFile(folder.file("SanalCihazlar.json"));
        device = std::make_unique<DispatchDevice>(GetParam());
    }
    TestFolder folder;
    std::unique_ptr<DispatchDevice> device;
};

TEST_P(DispatchDeviceTest, ConnectsByRoute) {
    // The same address and port with password 0 and then 7: only the password decides. The serial
    // pair below does the same with the speed, 115200 against 9600.
    EXPECT_FALSE(device->ConnectNetwork(1, "192.168.1.201", 5005, 0));
    EXPECT_TRUE(device->ConnectNetwork(1, "192.168.1.201", 5005, 7));
    device->Disconnect();
    EXPECT_TRUE(device->ConnectSerial(2, 0, 115200));
    EXPECT_FALSE(device->ConnectSerial(2, 0, 9600));
}

TEST_P(DispatchDeviceTest, ReadsTheLogWithItsOutputs) {
    ASSERT_TRUE(device->ConnectNetwork(1, "192.168.1.201", 5005, 7));
    // Starts at a value no count can have, so an output that never comes back is not mistaken for
    // a result.
    std::int32_t count = -1;
    device->SetReadMark(false);
    EXPECT_TRUE(device->GetDeviceStatus(1, 8, count));
    EXPECT_EQ(count, 2);
    EXPECT_TRUE(device->LoadLogRecords(1));
    LogRecord r;
    ASSERT_TRUE(device->FetchLogRecord(1, r));
    EXPECT_EQ(r.person, 1234);
    EXPECT_EQ(r.verifyCode, 1281);
    EXPECT_EQ(r.year, 2024);
    EXPECT_EQ(r.minute, 7);
    EXPECT_EQ(r.second, 45);
    ASSERT_TRUE(device->FetchLogRecord(1, r));
    // The terminal holds two records, so the third fetch returns false, which is how the end of
    // the log is told from an error.
    EXPECT_FALSE(device->FetchLogRecord(1, r));
    EXPECT_TRUE(device->ClearLogRecords(1));
    device->GetDeviceStatus(1, 8, count);
    EXPECT_EQ(count, 0);
}

TEST_P(DispatchDeviceTest, UsersTemplatesAndClock) {
    ASSERT_TRUE(device->ConnectNetwork(1, "192.168.1.201", 5005, 7));
    EXPECT_TRUE(device->EnableDevice(1, 0));
    device->LoadUserList(1);
    UserEntry u;
    ASSERT_TRUE(device->FetchUser(1, u));
    EXPECT_EQ(u.person, 15);
    EXPECT_EQ(u.backup, 2);
    EXPECT_EQ(u.privilege, 3);
    EXPECT_EQ(u.machineNumber, 1);
    EXPECT_FALSE(device->FetchUser(1, u));
    // Lowers the privilege from 3 to 0. The ReadEnrollment below has to return 0, which shows that
    // the change was stored.
    EXPECT_TRUE(device->SetUserPrivilege(1, 15, 1, 2, 0));

    TemplateArray templ{};
    std::int32_t privilege = -1, password = -1;
    ASSERT_TRUE(device->ReadEnrollment(1, 15, 1, 2, privilege, templ, password));
    EXPECT_EQ(templ[1], -2);
    // The file gives only three template numbers; the places after them must arrive as zeros.
    EXPECT_EQ(templ[353], 0);
    EXPECT_EQ(privilege, 0);
    EXPECT_EQ(password, 4321);

    TemplateArray written{};
    // Runs from -200000 upwards in steps of 1000 and passes zero at i = 200, so both signs and
    // numbers too large for 16 bits have to survive the way there and back.
    for (int i = 0; i < kTemplateLength; ++i) written[i] = i * 1000 - 200000;
    EXPECT_TRUE(device->WriteEnrollment(1, 77, 1, 9, 2, written, 55));
    TemplateArray back{};
    ASSERT_TRUE(device->ReadEnrollment(1, 77, 1, 9, privilege, back, password));
    EXPECT_EQ(back, written);

    DeviceTime time;
    EXPECT_TRUE(device->GetDeviceTime(1, time));
    EXPECT_EQ(time.year, localNow().year);
    EXPECT_TRUE(time.dayOfWeek >= 1 && time.dayOfWeek <= 7);
    EXPECT_TRUE(device->SetDeviceTime(1));
    EXPECT_TRUE(device->EnableDevice(1, 1));
}

TEST_P(DispatchDeviceTest, ACallLayerErrorCarriesTheControlsText) {
    ASSERT_TRUE(device->ConnectSerial(2, 0, 115200));
    // Loading is not where the error is expected: with errorAfterFetches at 0 the first fetch
    // raises it, although the log has a row.
    device->LoadLogRecords(2);
    LogRecord r;
    try {
        device->FetchLogRecord(2, r);
        // FAIL records the failure and returns from the test, so it does not end up in the catch
        // below.
        FAIL();
    } catch (const DeviceError& e) {
        EXPECT_STREQ(e.what(), "Bağlantı koptu: ğüşıöç");
    }
}

// Whatever integer type or lower bound the control's array has, the numbers arrive; any other
// shape is an error, never a template of zeros.
TEST_P(DispatchDeviceTest, TemplatesInAnyIntegerFormAndNothingElse) {
    ASSERT_TRUE(device->ConnectNetwork(1, "192.168.1.201", 5005, 7));
    TemplateArray written{};
    // Gives values from 1 to 100, for example 6 at i = 15 (105 % 100 + 1). They fit even an
    // unsigned byte, none is zero, and neighbours differ, so an array of zeros or one shifted by a
    // lower bound of 1 cannot compare equal.
    for (int i = 0; i < kTemplateLength; ++i) written[i] = (i * 7) % 100 + 1;
    ASSERT_TRUE(device->WriteEnrollment(1, 77, 1, 9, 2, written, 55));
    struct Shape {
        const char* name;
        bool accepted;
    };
    for (const Shape shape : {Shape{"i2", true}, Shape{"ui1", true}, Shape{"i8", true},
                              Shape{"variant", true}, Shape{"lbound1", true}, Shape{"short", false},
                              Shape{"twodim", false}, Shape{"bstr", false}}) {
        // Set before each read, so one enrollment, written once above, comes back in every form.
        setTestSetting("TemplateShape", shape.name);
        TemplateArray back{};
        std::int32_t privilege = 0, password = 0;
        if (shape.accepted) {
            ASSERT_TRUE(device->ReadEnrollment(1, 77, 1, 9, privilege, back, password))
                << shape.name;
            EXPECT_EQ(back, written) << shape.name;
        } else {
            EXPECT_THROW(device->ReadEnrollment(1, 77, 1, 9, privilege, back, password),
                         DeviceError)
                << shape.name;
        }
    }
    // The empty value deletes the setting, so later tests get the control's usual array again.
    setTestSetting("TemplateShape", "");
}

INSTANTIATE_TEST_SUITE_P(Com, DispatchDeviceTest,
                         ::testing::Values(CLSCTX_INPROC_SERVER, CLSCTX_LOCAL_SERVER),
                         [](const auto& info) {
                             return info.param == CLSCTX_INPROC_SERVER ? "InProcess" : "Surrogate";
                         });

// The test control is as strict as the vendor's about argument types and counts, so that a
// call of DispatchDevice with a wrong one fails here as it would on a terminal's PC.
TEST(TestControl, RefusesArgumentsOfAnotherTypeOrNumber) {
    TestFolder folder;
    folder.write("SanalCihazlar.json", kTerminals);
    useSimulatorFile(folder.file("SanalCihazlar.json"));
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    const CLSID classId = {
        0x2894E36D, 0x6941, 0x48E0, {0xAB, 0xF9, 0x0D, 0x38, 0x24, 0x18, 0x84, 0xFB}};
    IDispatch* control = nullptr;
    ASSERT_EQ(CoCreateInstance(classId, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                               reinterpret_cast<void**>(&control)),
              S_OK);
    IPersistStreamInit* persist = nullptr;
    ASSERT_EQ(control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)),
              S_OK);
    persist->InitNew();
    persist->Release();

    LONG out = 0;
    BSTR address = SysAllocString(L"192.168.1.201");
    // Writing lVal also fills the smaller members that share its bytes: VARIANT_TRUE is -1, whose
    // low two bytes are again VARIANT_TRUE.
    const auto value = [](VARTYPE type, LONG number) {
        VARIANTARG v;
        VariantInit(&v);
        v.vt = type;
        v.lVal = number;  // also the VT_I2 and VT_BOOL members' bytes
        return v;
    };
    VARIANTARG byRef;
    VariantInit(&byRef);
    byRef.vt = VT_BYREF | VT_I4;
    byRef.plVal = &out;
    // Both address arguments refer to the one BSTR, by pointer or directly. It must outlive all
    // the calls and is freed once, after the loop, so the argument variants are not cleared.
    VARIANTARG addressByRef;
    VariantInit(&addressByRef);
    addressByRef.vt = VT_BYREF | VT_BSTR;
    addressByRef.pbstrVal = &address;
    VARIANTARG addressByValue;
    VariantInit(&addressByValue);
    addressByValue.vt = VT_BSTR;
    addressByValue.bstrVal = address;

    struct Call {
        const char* what;
        DISPID id;
        WORD flags;
        std::vector<VARIANTARG> arguments;  // in the interface's order
        HRESULT expected;
    };
    // Only the HRESULT of the call layer is compared, not the operation's own answer. That is why
    // EnableDevice can expect S_OK before anything is connected.
    const Call calls[] = {
        {"EnableDevice with VT_I4", 22, DISPATCH_METHOD, {value(VT_I4, 1), value(VT_I4, 0)}, S_OK},
        {"EnableDevice with VT_I2",
         22,
         DISPATCH_METHOD,
         {value(VT_I4, 1), value(VT_I2, 0)},
         DISP_E_TYPEMISMATCH},
        {"an integer by reference", 13, DISPATCH_METHOD, {byRef}, DISP_E_TYPEMISMATCH},
        {"an output by value",
         19,
         DISPATCH_METHOD,
         {value(VT_I4, 1), value(VT_I4, 8), value(VT_I4, 0)},
         DISP_E_TYPEMISMATCH},
        {"the address by reference",
         51,
         DISPATCH_METHOD,
         {value(VT_I4, 1), addressByRef, value(VT_I4, 5005), value(VT_I4, 7)},
         S_OK},
        {"the address by value",
         51,
         DISPATCH_METHOD,
         {value(VT_I4, 1), addressByValue, value(VT_I4, 5005), value(VT_I4, 7)},
         DISP_E_TYPEMISMATCH},
        {"too few arguments",
         51,
         DISPATCH_METHOD,
         {value(VT_I4, 1), addressByRef},
         DISP_E_BADPARAMCOUNT},
        {"too many arguments",
         13,
         DISPATCH_METHOD,
         {value(VT_I4, 1), value(VT_I4, 1)},
         DISP_E_BADPARAMCOUNT},
        {"ReadMark as VT_BOOL", 3, DISPATCH_PROPERTYPUT, {value(VT_BOOL, VARIANT_TRUE)}, S_OK},
        {"ReadMark as VT_I4", 3, DISPATCH_PROPERTYPUT, {value(VT_I4, 1)}, DISP_E_TYPEMISMATCH},
    };
    for (const Call& call : calls) {
        // Invoke takes arguments last first: machine 1, address, 5005, 7 is passed as 7, 5005,
        // address, 1.
        std::vector<VARIANTARG> reversed(call.arguments.rbegin(), call.arguments.rend());
        // A property put must name its value with DISPID_PROPERTYPUT, so those rows pass one named
        // argument and no result; method calls pass none and take a result.
        DISPID named = DISPID_PROPERTYPUT;
        DISPPARAMS params{reversed.data(), call.flags == DISPATCH_PROPERTYPUT ? &named : nullptr,
                          static_cast<UINT>(reversed.size()),
                          call.flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(control->Invoke(call.id, IID_NULL, LOCALE_USER_DEFAULT, call.flags, &params,
                                  call.flags == DISPATCH_PROPERTYPUT ? nullptr : &result, nullptr,
                                  nullptr),
                  call.expected)
            << call.what;
        VariantClear(&result);
    }
    // The interface is released before CoUninitialize, since COM must still be running for that
    // call.
    SysFreeString(address);
    control->Release();
    CoUninitialize();
}

// The surrogate dies (the vendor's control crashed, say): the call in hand says so in Turkish,
// and the next one creates the control again instead of failing until a restart.
TEST(DispatchDeviceSurrogate, AGoneSurrogateIsReportedAndReplaced) {
    TestFolder folder;
    folder.write("SanalCihazlar.json", kTerminals);
    useSimulatorFile(folder.file("SanalCihazlar.json"));
    DispatchDevice device(CLSCTX_LOCAL_SERVER);
    // Set before the surrogate is ended, so that the ReadMark check further down shows the setting
    // outlasting the control it was given to.
    device.SetReadMark(false);
    ASSERT_TRUE(device.ConnectNetwork(1, "192.168.1.201", 5005, 7));
    // The connection above needed a running surrogate, so finding none would mean the test proves
    // nothing.
    ASSERT_GE(killSurrogates(), 1);
    try {
        device.EnableDevice(1, 1);
        FAIL() << "a call to a dead surrogate succeeded";
    } catch (const DeviceError& e) {
        EXPECT_NE(std::string(e.what()).find("çalışmayı durdurdu"), std::string::npos) << e.what();
    }
    // The same device object is used again, without being rebuilt. The count of 2 below shows that
    // the new control answers with the terminal's data.
    ASSERT_TRUE(device.ConnectNetwork(1, "192.168.1.201", 5005, 7));
    EXPECT_FALSE(device.ReadMark());
    std::int32_t count = -1;
    EXPECT_TRUE(device.GetDeviceStatus(1, 8, count));
    EXPECT_EQ(count, 2);
}

}  // namespace
}  // namespace kestrova
