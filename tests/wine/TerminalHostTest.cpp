// The terminal host kestrova-cihaz.exe, started by startTerminalHost beside this program, with
// the registered test control in its own process: a connect and a log fetch across batches, the
// control's error at its record, and no COM surrogate started for it.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first
#include <shellapi.h>
#include <tlhelp32.h>

#include <filesystem>

#include "../core/TestFolder.h"
#include "device/TerminalHost.h"
#include "support/CommandLine.h"
#include "support/Files.h"
#include "support/Text.h"

namespace kestrova {
namespace {

using test::TestFolder;

// Points the registered test control at a simulator file through the registry value it consults
// first. The control reads the value when it is created, so call this before starting the host.
// The value outlives the test, so a test that needs its own terminals must set it again.
void useSimulatorFile(const std::string& path) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\KestrovaTest", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // REG_SZ data is stored with its terminator, hence the one extra byte.
    RegSetValueExA(key, "SimulatorFile", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
    RegCloseKey(key);
}

// Counts processes by executable name, ignoring letter case, over the whole system and not just
// among the children of this program. Another copy running at the same time would upset the counts
// the tests expect.
int processesNamed(const wchar_t* name) {
    int found = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry{};
    // Process32FirstW fails unless the structure's size is filled in beforehand.
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more;
         more = Process32NextW(snapshot, &entry))
        if (lstrcmpiW(entry.szExeFile, name) == 0) ++found;
    CloseHandle(snapshot);
    return found;
}

TEST(TerminalHostUnderWindows, ServesTheControlInItsOwnProcess) {
    TestFolder folder;
    // One written record plus 4500 generated ones make 4501 in the log. The fault comes after 4200
    // fetches, so the log can never be read to its end here.
    folder.write("SanalCihazlar.json", R"({ "terminals": [ { "machineNumber": 3,
        "ethernet": { "ip": "192.168.1.201", "port": 5005, "password": 0 },
        "log": [ [1234, 1281, 2024, 3, 5, 8, 7, 45] ],
        "generateLog": { "count": 4500, "seed": 2, "from": "2024-01-01" },
        "faults": { "errorAfterFetches": 4200, "errorText": "Bağlantı koptu: ğüşıöç" } } ] })");
    useSimulatorFile(folder.file("SanalCihazlar.json"));
    // The folder's name ends in a backslash, which the command line must carry.
    std::unique_ptr<DeviceControl> device = startTerminalHost(folder.path());
    // The terminal's password is 0, so connecting with 1 is refused with an ordinary false and not
    // an exception, and the same device can then connect properly.
    EXPECT_FALSE(device->ConnectNetwork(3, "192.168.1.201", 5005, 1));
    ASSERT_TRUE(device->ConnectNetwork(3, "192.168.1.201", 5005, 0));
    EXPECT_EQ(processesNamed(L"kestrova-cihaz.exe"), 1);
    EXPECT_EQ(processesNamed(L"dllhost.exe"), 0);
    device->SetReadMark(false);
    // Starts at a value no count can have, so that a call that leaves it untouched is noticed.
    std::int32_t count = -1;
    ASSERT_TRUE(device->GetDeviceStatus(3, 8, count));
    EXPECT_EQ(count, 4501);
    ASSERT_TRUE(device->LoadLogRecords(3));
    LogRecord r;
    ASSERT_TRUE(device->FetchLogRecord(3, r));
    // The first record is the one written out in the file. Checking the person at its start and
    // the second, 45, at its end shows that the fields arrive in their order.
    EXPECT_EQ(r.person, 1234);
    EXPECT_EQ(r.verifyCode, 1281);
    EXPECT_EQ(r.second, 45);
    // Starts at 1 because one record has been fetched already. The loop adds 4199 more, and the
    // fetch after the 4200th throws.
    int fetched = 1;
    try {
        while (device->FetchLogRecord(3, r)) ++fetched;
        ADD_FAILURE() << "no error after " << fetched << " records";
    } catch (const DeviceError& e) {
        EXPECT_STREQ(e.what(), "Bağlantı koptu: ğüşıöç");
    }
    EXPECT_EQ(fetched, 4200);
    // Destroying the device must end the host before it returns, since the processes are counted
    // straight afterwards.
    device.reset();
    EXPECT_EQ(processesNamed(L"kestrova-cihaz.exe"), 0);
}

// A host killed while it serves: the call says so in Turkish, and so does the next.
TEST(TerminalHostUnderWindows, AKilledHostFailsTheCall) {
    TestFolder folder;
    folder.write("SanalCihazlar.json",
                 R"({ "terminals": [ { "machineNumber": 1, "usb": true } ] })");
    useSimulatorFile(folder.file("SanalCihazlar.json"));
    TerminalHostOptions options;
    options.callLimit = std::chrono::seconds(60);
    // Built directly and not through startTerminalHost, because the test needs to pass options and
    // to ask for the host's process id.
    TerminalHostControl device(folder.path(), options);
    ASSERT_TRUE(device.ConnectSerial(1, 0, 115200));
    // PROCESS_TERMINATE is needed for the kill, SYNCHRONIZE for waiting on the handle afterwards.
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                 static_cast<DWORD>(device.hostProcessId()));
    ASSERT_NE(process, nullptr);
    // The exit code 9 is arbitrary, but the message checked below must repeat it.
    TerminateProcess(process, 9);
    // TerminateProcess only starts the end of the process. Without the wait, the next call could
    // still find the host alive.
    WaitForSingleObject(process, 10000);
    CloseHandle(process);
    try {
        device.EnableDevice(1, 1);
        FAIL() << "a killed host answered";
    } catch (const DeviceError& e) {
        EXPECT_NE(std::string(e.what()).find("beklenmedik biçimde sona erdi (çıkış kodu 9)"),
                  std::string::npos)
            << e.what();
    }
    // The failure lasts: a different call on the same object throws too.
    EXPECT_THROW(device.Disconnect(), DeviceError);
}

// Windows' own reading of the command line gives back every argument as it was.
TEST(TerminalHostUnderWindows, TheCommandLineReadsBackAsItsArguments) {
    const std::vector<std::string> arguments = {"C:\\Kestrova\\kestrova-cihaz.exe",
                                                "--folder",
                                                "C:\\Şube Kayıtları\\",
                                                "",
                                                "a\"b",
                                                "a\\\\\"b c\\",
                                                "\\\\server\\share\\",
                                                "tab\there",
                                                "\"",
                                                "x\\\\"};
    const std::wstring line = toPath(quotedCommandLine(arguments)).wstring();
    int count = 0;
    wchar_t** read = CommandLineToArgvW(line.c_str(), &count);
    ASSERT_NE(read, nullptr);
    std::vector<std::string> back;
    for (int i = 0; i < count; ++i) back.push_back(fromPath(std::filesystem::path(read[i])));
    // CommandLineToArgvW returns the pointers and the texts in one block, so this single call
    // frees both; the arguments were copied out before it.
    LocalFree(read);
    EXPECT_EQ(back, arguments);
}

}  // namespace
}  // namespace kestrova
