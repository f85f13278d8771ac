/*
 * Runs whole attendance transfers against a recording device and a scripted Ui, then checks the
 * calls made, the device list's rows, the messages and the output file. The fixture gives each
 * test a temporary folder, an open device list and a context that writes to Hareketler.txt in that
 * folder. A test adds its rows, sets what the device answers, and calls runAttendanceTransfer,
 * which does its work before it returns. The cases cover call order, stops, progress values,
 * failures, refusals and a list that changes during the run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "RecordingDevice.h"
#include "ScriptedUi.h"
#include "TestFolder.h"
#include "support/Error.h"
#include "transfer/AttendanceTransfer.h"

namespace kestrova {
namespace {

using test::RecordingDevice;
using test::ScriptedUi;
using test::TestFolder;

// Records every value written into TransferDurumu.
struct ProgressLog : TableObserver {
    MemTable& table;
    std::vector<int> values;
    // Registers itself with the table and takes itself off in the destructor, so the table has to
    // outlive the log.
    explicit ProgressLog(MemTable& t) : table(t) { table.addObserver(this); }
    ~ProgressLog() override { table.removeObserver(this); }
    void rowChanged(int row) override {
        const Cell& cell = table.cellAt(row, table.fieldIndex("TransferDurumu"));
        const int value = cell.empty ? 0 : cell.number;
        // A row change that leaves the progress as it was adds nothing, but a value that comes
        // back later is kept: 0, 100, 200, 300, 100 holds 100 twice.
        if (values.empty() || values.back() != value) values.push_back(value);
    }
};

class TransferTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Writing the file makes the Backup folder exist before a run; its one entry is what
        // AnErrorBeforeAnyReadCreatesNoFile counts later.
        folder.write("Backup/.keep", "");
        context.OutputFilePath = folder.file("Hareketler.txt");
        context.DataModul.CihazTable.open();
    }
    // MakineNo is given the same number as CihazNo, so the first argument in a recorded call tells
    // which row it was made for. A row with `isaret` 0 is not ticked and takes no part in the run.
    void addDevice(int cihazNo, int type, int isaret = 1) {
        MemTable& t = context.DataModul.CihazTable;
        t.append();
        t.setInteger("CihazNo", cihazNo);
        t.setInteger("MakineNo", cihazNo);
        t.setInteger("BaglantiTipi", type);
        t.setInteger("Isaret", isaret);
        t.setInteger("GCTip", 1);
        t.post();
    }
    // Only person and year vary; the rest is fixed at 5 March, 08:00. For device 1, record(5)
    // becomes the line "001,000005,1,2024/03/05,08:00:00,1".
    static LogRecord record(int person, int year = 2024) {
        return {0, person, 0, 1, year, 3, 5, 8, 0, 0};
    }

    // Has to stay above context: members are built in the order of their declaration, and context
    // takes the folder's path.
    TestFolder folder;
    ProgramContext context{folder.path()};
    RecordingDevice device;
    ScriptedUi ui;
};

TEST_F(TransferTest, CallsTheComponentInOrder) {
    addDevice(1, 3);
    device.statusValue = 1;
    device.records = {record(5)};
    runAttendanceTransfer(context, device, ui, {});
    // Type 3 connects on serial port 0. The read mark is set after the connection and before the
    // counts are asked, and the records are loaded only after both counts.
    EXPECT_EQ(device.calls, (std::vector<std::string>{
                                "Disconnect()", "Disconnect()", "ConnectSerial(1,0,115200)",
                                "ReadMark=true", "GetDeviceStatus(1,6)",
                                // the whole count too, for the run journal
                                "GetDeviceStatus(1,8)", "LoadLogRecords(1)", "Disconnect()"}));
    TransferOptions backups;
    backups.yedekAl = [] { return true; };
    device.calls.clear();
    runAttendanceTransfer(context, device, ui, backups);
    // Index 3 follows the two opening disconnects and the connection. With the backup box ticked
    // the mark is false, and index 4 shows that status 6 is no longer asked before status 8.
    EXPECT_EQ(device.calls[3], "ReadMark=false");
    EXPECT_EQ(device.calls[4], "GetDeviceStatus(1,8)");
}

// Start-up stopped before the device list was opened: a plain message, no terminal contacted.
TEST(Transfer, AClosedDeviceListEndsWithThePlainMessage) {
    // Built by hand instead of with the fixture, whose SetUp would open the device list.
    TestFolder folder;
    ProgramContext context(folder.path());
    RecordingDevice device;
    ScriptedUi ui;
    try {
        runAttendanceTransfer(context, device, ui, {});
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Cihaz listesi program başlarken yüklenemedi"),
                  std::string::npos);
    }
    EXPECT_TRUE(device.calls.empty());
}

// "Durdur": the device in hand is finished, the devices after it are not contacted and say so.
TEST_F(TransferTest, AStopEndsTheRunAfterTheDeviceInHand) {
    addDevice(1, 3);
    addDevice(2, 3);
    addDevice(3, 3);
    device.records = {record(5)};
    // Asked before each device, once it is reached and once its counts are known: pressed
    // before the second device.
    ui.cancelAfter = 3;
    const TransferOutcome outcome = runAttendanceTransfer(context, device, ui, {});
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.completed, 1);
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "ConnectSerial(1,0,115200)"), 1);
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "ConnectSerial(2,0,115200)"), 0);
    MemTable& t = context.DataModul.CihazTable;
    std::vector<std::string> statuses;
    for (t.first(); !t.eof(); t.next()) statuses.push_back(t.asText("Aciklama"));
    // The first device keeps its completed status; both devices after it get the stopped text,
    // although neither was contacted.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Aktarım Tamamlandı", "Aktarım durduruldu",
                                                  "Aktarım durduruldu"}));
    EXPECT_EQ(folder.read("Hareketler.txt"), "001,000005,1,2024/03/05,08:00:00,1\r\n");
}

// A stop pressed while the terminal is being reached, or while its counts are asked, ends the
// run after that call: nothing of the terminal is loaded, its records stay unread there.
class StopPointTest : public TransferTest, public ::testing::WithParamInterface<int> {};

TEST_P(StopPointTest, AStopWhileATerminalIsReachedEndsTheRunAfterThatCall) {
    addDevice(1, 3);
    addDevice(2, 3);
    device.records = {record(5)};
    // The number is how many times the Ui is asked before it answers with a stop. With 1, the
    // question before the device passes and the one after the connection stops the run; with 2,
    // the stop comes once the counts are known.
    ui.cancelAfter = GetParam();
    const TransferOutcome outcome = runAttendanceTransfer(context, device, ui, {});
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.completed, 0);
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "ConnectSerial(1,0,115200)"), 1);
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "LoadLogRecords(1)"), 0);
    MemTable& t = context.DataModul.CihazTable;
    std::vector<std::string> statuses;
    for (t.first(); !t.eof(); t.next()) statuses.push_back(t.asText("Aciklama"));
    // Unlike a stop between devices, this one also marks the device in hand as stopped, since none
    // of its records were taken.
    EXPECT_EQ(statuses, (std::vector<std::string>{"Aktarım durduruldu", "Aktarım durduruldu"}));
    // Either form is accepted: no output file at all, or one without a byte in it.
    EXPECT_TRUE(!folder.exists("Hareketler.txt") || folder.read("Hareketler.txt").empty());
}

INSTANTIATE_TEST_SUITE_P(AtEachCall, StopPointTest, ::testing::Values(1, 2),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 1 ? "WhileReached"
                                                                : "WhileItsCountsAreAsked");
                         });

TEST_F(TransferTest, ProgressFollowsTheExpectedCount) {
    addDevice(1, 3);
    device.statusValue = 8;
    for (int i = 0; i < 3; ++i) device.records.push_back(record(i));
    ProgressLog progress(context.DataModul.CihazTable);
    runAttendanceTransfer(context, device, ui, {});
    // Each record moves the progress by 100/8, and halves go to the even number: 12.5 becomes 12,
    // 25 stays, 37.5 becomes 38. The last 100 is set at the end of the device, although only 3 of
    // the 8 expected records came.
    EXPECT_EQ(progress.values, (std::vector<int>{0, 12, 25, 38, 100}));
}

TEST_F(TransferTest, NoExpectedCountCountsAsOne) {
    addDevice(1, 3);
    device.statusValue = 0;
    for (int i = 0; i < 3; ++i) device.records.push_back(record(i));
    ProgressLog progress(context.DataModul.CihazTable);
    runAttendanceTransfer(context, device, ui, {});
    // An expected count of 0 is taken as 1, which avoids a division by zero; each record then adds
    // 100, without a ceiling, until the end of the device sets 100 again.
    EXPECT_EQ(progress.values, (std::vector<int>{0, 100, 200, 300, 100}));
}

// New records are loaded only when the terminal has said how many there are: a count it cannot
// give would leave a recovery unable to tell which records the run took.
TEST_F(TransferTest, AStatusCallThatFailsLoadsNothing) {
    addDevice(1, 3);
    device.records.push_back(record(1));
    device.statusResult = false;
    const TransferOutcome outcome = runAttendanceTransfer(context, device, ui, {});
    EXPECT_EQ(outcome.devices.at(0).Status, kAktarimHataIleKesildi);
    EXPECT_EQ(transferExitStatus(outcome), 1);
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "LoadLogRecords(1)"), 0);
    // The journal folder may be absent or empty, but must hold no entry: with nothing loaded, a
    // later run has nothing to recover.
    EXPECT_FALSE(folder.exists("Yarim") && !std::filesystem::is_empty(folder.file("Yarim")));
}

TEST_F(TransferTest, AllRecordsSkippedEndsCompletedWithProgressZero) {
    addDevice(1, 3);
    // The years 1950 and 2100 are both left out, while the 2024 records of the other tests are
    // written.
    device.records = {record(1, 1950), record(2, 2100)};
    const TransferOutcome outcome = runAttendanceTransfer(context, device, ui, {});
    MemTable& t = context.DataModul.CihazTable;
    t.first();
    EXPECT_EQ(t.asText("Aciklama"), "Aktarım Tamamlandı");
    // The closing 100 is not set when no record was written, even though the status says
    // completed.
    EXPECT_EQ(t.asInteger("TransferDurumu"), 0);
    EXPECT_EQ(outcome.completed, 1);
    EXPECT_EQ(outcome.lines, 0);
}

TEST_F(TransferTest, EveryDeviceProcessesPendingEventsAndReadsTheBackupBoxAfresh) {
    addDevice(1, 3);
    addDevice(2, 3);
    addDevice(3, 3, 0);  // not ticked
    int reads = 0;
    TransferOptions options;
    // True on the third call alone. A value read once for the whole run would give either no
    // ReadMark=false or one for each ticked device; exactly one shows that it is asked again as
    // the run goes on.
    options.yedekAl = [&] { return ++reads == 3; };  // ticked by the operator mid-run
    runAttendanceTransfer(context, device, ui, options);
    // Two ticked devices, two rounds of events: the unticked third row adds none.
    EXPECT_EQ(ui.eventsProcessed, 2);
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "ReadMark=false"), 1);
}

TEST_F(TransferTest, NoTickedDeviceSaysSoAndContactsNothing) {
    addDevice(1, 3, 0);
    runAttendanceTransfer(context, device, ui, {});
    EXPECT_EQ(ui.messages, std::vector<std::string>{"En az bir cihaz seçmeniz gerekmektedir"});
    // The two opening disconnects come even when no device is ticked; nothing is connected after
    // them.
    EXPECT_EQ(device.calls, (std::vector<std::string>{"Disconnect()", "Disconnect()"}));
    EXPECT_TRUE(folder.exists("Hareketler.txt"));
}

// An error before any terminal's records are read leaves no file that the run created; a file
// that was there stays as it was.
TEST_F(TransferTest, AnErrorBeforeAnyReadCreatesNoFile) {
    addDevice(1, 3);
    device.failOn = "ConnectSerial";
    EXPECT_THROW(runAttendanceTransfer(context, device, ui, {}), Error);
    EXPECT_FALSE(folder.exists("Hareketler.txt"));
    // Counts the folder's entries, so a backup file left by the failed run would make it 2.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.file("Backup")),
                            std::filesystem::directory_iterator()),
              1);  // only .keep
    // The second half starts with an empty output file already there: the clean-up after the error
    // must not take it for one the run created.
    folder.write("Hareketler.txt", "");
    RecordingDevice again;
    again.failOn = "ConnectSerial";
    EXPECT_THROW(runAttendanceTransfer(context, again, ui, {}), Error);
    EXPECT_TRUE(folder.exists("Hareketler.txt"));
}

TEST_F(TransferTest, ASecondRunWhileOneIsUnderWayIsRefused) {
    addDevice(1, 3);
    // Set by hand to stand for a run under way. The refusal comes before even the opening
    // disconnects, so the device records no call.
    context.TransferRunning = true;
    EXPECT_THROW(runAttendanceTransfer(context, device, ui, {}), Error);
    EXPECT_TRUE(device.calls.empty());
    context.TransferRunning = false;
    runAttendanceTransfer(context, device, ui, {});
    // The flag has to be down again after a run, or the next one would be refused.
    EXPECT_FALSE(context.TransferRunning);
}

TEST_F(TransferTest, ARowDeletedDuringTheRunIsSkippedQuietly) {
    addDevice(1, 3);
    addDevice(2, 3);
    device.records = {record(5)};
    struct DeletingUi : ScriptedUi {
        MemTable* table = nullptr;
        void processEvents() override {
            // The row is found only the first time, so later rounds of events delete nothing.
            // locate also moves the table's current row while the run is using the table.
            if (table && table->locate("CihazNo", 2)) table->deleteRow();
        }
    } deleting;
    deleting.table = &context.DataModul.CihazTable;
    runAttendanceTransfer(context, device, deleting, {});
    // Device 2's line is still written after its row is gone: the deletion takes away the row that
    // would show its status, not the transfer of its records.
    EXPECT_EQ(folder.read("Hareketler.txt"),
              "001,000005,1,2024/03/05,08:00:00,1\r\n002,000005,1,2024/03/05,08:00:00,1\r\n");
}

}  // namespace
}  // namespace kestrova
