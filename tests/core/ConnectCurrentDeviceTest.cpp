/*
 * Checks how a device row becomes a connection call, how a connection test reports its result, and
 * how a terminal session gives the terminal back. Rows are built in the device table and passed
 * with a RecordingDevice, whose list of calls is compared in order. Unless a test changes
 * connectResult or failOn, the device connects and its calls succeed. The session tests end the
 * work by a close, an exception, a failed lock and a failed release, and look for the release and
 * the disconnect after each.
 */
#include <gtest/gtest.h>

#include "NamedCase.h"
#include "RecordingDevice.h"
#include "ScriptedUi.h"
#include "data/DataUnit.h"
#include "device/ConnectCurrentDevice.h"
#include "device/TerminalSession.h"

namespace kestrova {
namespace {

using test::PrintTo;
using test::RecordingDevice;
using test::ScriptedUi;

struct DeviceRow {
    int baglantiTipi;  // -1: empty
    std::string ip, parola;
    int port, comportNo;
};

// `calls` also carries the expected result: an empty list means that ConnectCurrentDevice makes no
// call and returns false.
struct ConnectCase {
    const char* name;
    DeviceRow row;
    std::vector<std::string> calls;
};

class ConnectCurrent : public ::testing::TestWithParam<ConnectCase> {};

TEST_P(ConnectCurrent, CallsTheComponentByConnectionType) {
    const ConnectCase& c = GetParam();
    TDataModul data;
    MemTable& table = data.CihazTable;
    table.open();
    table.append();
    table.setInteger("MakineNo", 4);
    // A negative type leaves the cell unset, so that an empty type is tested apart from a stored
    // 0.
    if (c.row.baglantiTipi >= 0) table.setInteger("BaglantiTipi", c.row.baglantiTipi);
    table.setText("IPAdres", c.row.ip);
    table.setText("Parola", c.row.parola);
    table.setInteger("Port", c.row.port);
    table.setInteger("ComportNo", c.row.comportNo);
    table.post();
    RecordingDevice device;
    EXPECT_EQ(ConnectCurrentDevice(device, table), !c.calls.empty());
    EXPECT_EQ(device.calls, c.calls);
}

// The traps are in the values: "12ab" gives password 0, not 12; type 2 takes its port from Port
// (3), not from ComportNo (5); type 3 uses port 0 whatever Port holds (5005). Types 0 and 4 and an
// empty one make no call.
INSTANTIATE_TEST_SUITE_P(
    Connect, ConnectCurrent,
    ::testing::Values(
        ConnectCase{
            "Ethernet", {1, "10.0.0.5", "123", 5005, 0}, {"ConnectNetwork(4,10.0.0.5,5005,123)"}},
        ConnectCase{"EmptyPasswordIsZero",
                    {1, "10.0.0.5", "", 5005, 0},
                    {"ConnectNetwork(4,10.0.0.5,5005,0)"}},
        ConnectCase{"PasswordThatIsNoNumberIsZero",
                    {1, "10.0.0.5", "12ab", 5005, 0},
                    {"ConnectNetwork(4,10.0.0.5,5005,0)"}},
        ConnectCase{
            "ComPortFromPortNotComportNo", {2, "", "", 3, 5}, {"ConnectSerial(4,3,115200)"}},
        ConnectCase{"UsbIsPortZero", {3, "", "", 5005, 0}, {"ConnectSerial(4,0,115200)"}},
        ConnectCase{"TypeZeroMakesNoCall", {0, "", "", 0, 0}, {}},
        ConnectCase{"EmptyTypeMakesNoCall", {-1, "", "", 0, 0}, {}},
        ConnectCase{"TypeFourMakesNoCall", {4, "", "", 0, 0}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A call that was made but answered false must come back as false, without an exception.
TEST(ConnectCurrent, FalseResultOfTheComponentIsNotConnected) {
    TDataModul data;
    data.CihazTable.open();
    data.CihazTable.append();
    data.CihazTable.setInteger("BaglantiTipi", 3);
    data.CihazTable.post();
    RecordingDevice device;
    device.connectResult = false;
    EXPECT_FALSE(ConnectCurrentDevice(device, data.CihazTable));
}

TEST(BaglantiTest, ConnectedDeviceIsDisconnectedBeforeTheMessage) {
    TDataModul data;
    data.CihazTable.open();
    data.CihazTable.append();
    data.CihazTable.setInteger("BaglantiTipi", 3);
    data.CihazTable.setInteger("MakineNo", 1);
    data.CihazTable.setInteger("CihazNo", 7);
    data.CihazTable.setText("CihazAdi", "Kapı");
    data.CihazTable.post();
    RecordingDevice device;
    ScriptedUi ui;
    BaglantiTest(device, data.CihazTable, ui);
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"ConnectSerial(1,0,115200)", "Disconnect()"}));
    // The message shows CihazNo (7), while the recorded calls carry MakineNo (1).
    EXPECT_EQ(ui.messages, std::vector<std::string>{"'Kapı' (7) cihazı: Bağlantı kuruldu."});

    device.connectResult = false;
    BaglantiTest(device, data.CihazTable, ui);
    EXPECT_EQ(ui.messages.back(), "'Kapı' (7) cihazı: Bağlantı kurulamadı.");
}

TEST(BaglantiTest, EmptyListOrClosedTableCannotConnect) {
    TDataModul data;
    RecordingDevice device;
    ScriptedUi ui;
    BaglantiTest(device, data.CihazTable, ui);  // closed
    data.CihazTable.open();
    BaglantiTest(device, data.CihazTable, ui);  // empty
    EXPECT_TRUE(device.calls.empty());
    // Without a current row there is no device to name, so the message is the plain one, once for
    // the closed table and once for the empty one.
    EXPECT_EQ(ui.messages, (std::vector<std::string>(2, "Bağlantı kurulamadı.")));
}

TEST(TerminalSession, ReleasesAndDisconnectsWhateverEndsTheWork) {
    RecordingDevice device;
    {
        TerminalSession session(device, 3);
        session.lock();
        // After an explicit close the destructor still runs at the end of the block; the list
        // below shows that it neither releases nor disconnects a second time.
        session.close();
    }
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"EnableDevice(3,0)", "EnableDevice(3,1)", "Disconnect()"}));
    device.calls.clear();
    try {
        TerminalSession session(device, 3);
        session.lock();
        // Nothing closes the session here, so the release and the disconnect come from its
        // destructor while the exception unwinds.
        throw DeviceError("iş sırasında hata");
    } catch (const DeviceError&) {
    }
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"EnableDevice(3,0)", "EnableDevice(3,1)", "Disconnect()"}));
    device.calls.clear();
    {
        TerminalSession session(device, 3);  // never locked: only the disconnect
    }
    EXPECT_EQ(device.calls, std::vector<std::string>{"Disconnect()"});
}

// A lock call that fails (a time-out after the terminal applied it) is released all the same.
TEST(TerminalSession, AFailingLockCallIsReleasedAllTheSame) {
    RecordingDevice device;
    // The failing call is recorded as well, so the list shows both the lock that threw and the
    // release that followed it.
    device.failOn = "EnableDevice(3,0)";
    try {
        TerminalSession session(device, 3);
        session.lock();
    } catch (const DeviceError&) {
    }
    EXPECT_EQ(device.calls,
              (std::vector<std::string>{"EnableDevice(3,0)", "EnableDevice(3,1)", "Disconnect()"}));
    device.calls.clear();
    device.failOn = "EnableDevice(3,0)";
    device.failOnOccurrence = 1;
    // The exception leaves the constructor, so the lock's destructor never runs and the release
    // has to be made before the exception gets out. A lock alone does not disconnect.
    EXPECT_THROW(TerminalLock(device, 3), DeviceError);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"EnableDevice(3,0)", "EnableDevice(3,1)"}));
}

TEST(TerminalSession, AFailingReleaseStillDisconnectsAndReportsItsError) {
    RecordingDevice device;
    device.failOn = "EnableDevice(3,1)";
    TerminalSession session(device, 3);
    session.lock();
    EXPECT_THROW(session.close(), DeviceError);
    // Read while the session still exists, so this disconnect was made by close() itself, before
    // it passed the release's error on.
    EXPECT_EQ(device.calls.back(), "Disconnect()");
}

}  // namespace
}  // namespace kestrova
