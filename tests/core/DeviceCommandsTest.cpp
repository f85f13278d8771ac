/*
 * Runs the device commands and clock helpers against a recording terminal and a scripted user,
 * then compares the strings those two collected. A typical test fills the device table, queues yes
 * or no answers, runs a command and checks terminal calls, questions and messages. Table, journal
 * and transfer lock are all reached through one context rooted in a test folder, so a journal
 * entry or lock held by a test affects the command it runs next. Whole call lists are compared in
 * order, so moving a connect, disable, enable or disconnect breaks a test even if the outcome is
 * unchanged.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "NamedCase.h"
#include "RecordingDevice.h"
#include "ScriptedUi.h"
#include "TestFolder.h"
#include "devices/DeviceClock.h"
#include "devices/DeviceList.h"
#include "devices/DeviceMaintenance.h"
#include "journal/DeviceJournal.h"
#include "support/Error.h"
#include "support/FileLock.h"
#include "transfer/AttendanceTransfer.h"

namespace kestrova {
namespace {

using test::PrintTo;
using test::RecordingDevice;
using test::ScriptedUi;
using test::TestFolder;
using Calls = std::vector<std::string>;

// GoogleTest builds a new fixture object for each test, so recorded calls, queued answers and
// table rows do not carry over from one to the next.
class DeviceCommands : public ::testing::Test {
  protected:
    void SetUp() override { table().open(); }
    MemTable& table() { return context.DataModul.CihazTable; }
    // Stores one row whose MakineNo and CihazNo are equal, with connection type 3, which the
    // commands open through ConnectSerial. With 4 the row is named Cihaz4 and the expected connect
    // call is ConnectSerial(4,0,115200).
    void addUsbDevice(int machine) {
        table().append();
        table().setInteger("MakineNo", machine);
        table().setInteger("CihazNo", machine);
        table().setText("CihazAdi", "Cihaz" + std::to_string(machine));
        table().setInteger("BaglantiTipi", 3);
        table().post();
    }

    // Must stay above the context: members are built in declaration order and the context's
    // initialiser calls folder.path(). Teardown runs in reverse, so the folder object also
    // outlives the context.
    TestFolder folder;
    ProgramContext context{folder.path()};
    RecordingDevice device;
    ScriptedUi ui;
};

TEST_F(DeviceCommands, NoAnswerChangesNothing) {
    addUsbDevice(1);
    // One refusal for each command. The privilege command asks before it connects, which is why
    // the call list is still empty after the first.
    ui.answers = {false, false};
    CihazSifreSil(device, table(), ui);
    EXPECT_TRUE(device.calls.empty());
    // The erase asks the terminal for its count first, then lets go of it.
    YedekleriSil(context, device, ui);
    EXPECT_EQ(device.calls, (Calls{"ConnectSerial(1,0,115200)", "ReadMark=true",
                                   "GetDeviceStatus(1,6)", "Disconnect()"}));
    ASSERT_EQ(ui.questions.size(), 2u);
    // Each question names the device it is about.
    EXPECT_EQ(ui.questions[0],
              std::string("UYARI|'Cihaz1' (1) cihazı: ") + kYetkiSilSorusu + "|Hayır");
    // A search from the end limited to position 0 is a prefix test: it gives 0 only if the
    // question starts with this text. The wording after the prefix depends on the unread count and
    // is covered by EraseGuard.
    EXPECT_EQ(ui.questions[1].rfind("UYARI|'Cihaz1' (1) cihazı: ", 0), 0u) << ui.questions[1];
}

// Records not yet transferred (or a terminal that cannot say) make the question say so; the
// default answer is "Hayır" in every case.
struct EraseCase {
    // Becomes the suffix of the test's name, so it must be unique within the list and made of
    // letters and digits.
    const char* name;
    // False stands for a terminal that cannot report its count; unread is then not a real zero,
    // and the expected question differs from that of a true result with 0.
    bool statusResult;
    std::int32_t unread;
    std::string question;
};

class EraseGuard : public ::testing::TestWithParam<EraseCase> {};

TEST_P(EraseGuard, AsksWithWhatWouldBeLost) {
    TestFolder folder;
    ProgramContext context(folder.path());
    MemTable& t = context.DataModul.CihazTable;
    t.open();
    t.append();
    t.setInteger("MakineNo", 3);
    t.setInteger("CihazNo", 3);
    t.setText("CihazAdi", "Depo");
    t.setInteger("BaglantiTipi", 3);
    t.post();
    RecordingDevice device;
    device.statusResult = GetParam().statusResult;
    device.statusValue = GetParam().unread;
    ScriptedUi ui;
    ui.answers = {false};
    YedekleriSil(context, device, ui);
    EXPECT_EQ(ui.questions,
              std::vector<std::string>{"UYARI|'Depo' (3) cihazı: " + GetParam().question});
    // Compares whole strings, so the 3 must follow the MakineNo set above; with another number the
    // count would be 0 whatever the command did.
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "ClearLogRecords(3)"), 0);
}

INSTANTIATE_TEST_SUITE_P(
    DeviceCommands, EraseGuard,
    ::testing::Values(
        EraseCase{"NoneUnread", true, 0, std::string(kYedekSilSorusu) + "|Hayır"},
        EraseCase{"SomeUnread", true, 12,
                  "Cihazda henüz bilgisayara aktarılmamış 12 kayıt var; silinirse bu kayıtlar "
                  "kaybolur. " +
                      std::string(kYedekSilSorusu) + "|Hayır"},
        EraseCase{"CountUnavailable", false, 0,
                  std::string(kSayiBilinmiyorUyarisi) + kYedekSilSorusu + "|Hayır"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DeviceCommands, ClearPrivilegesWritesEveryEnrolmentInTurn) {
    addUsbDevice(4);
    // The first three values of a row return as arguments two to four of the privilege call, and
    // the fourth is the privilege being replaced: {15, 4, 2, 3, 1} leads to
    // SetUserPrivilege(4,15,4,2,0).
    device.users = {{15, 4, 0, 1, 1}, {15, 4, 1, 1, 1}, {15, 4, 2, 3, 1}, {16, 9, 0, 2, 1}};
    ui.answers = {true};
    EXPECT_EQ(CihazSifreSil(device, table(), ui), 4);
    // Four rows need five FetchUser calls, as the last one finds nothing and ends the loop. The
    // terminal stays disabled from before the list is loaded until the loop is over.
    EXPECT_EQ(device.calls,
              (Calls{"ConnectSerial(4,0,115200)", "EnableDevice(4,0)", "LoadUserList(4)",
                     "FetchUser(4)", "SetUserPrivilege(4,15,4,0,0)", "FetchUser(4)",
                     "SetUserPrivilege(4,15,4,1,0)", "FetchUser(4)", "SetUserPrivilege(4,15,4,2,0)",
                     "FetchUser(4)", "SetUserPrivilege(4,16,9,0,0)", "FetchUser(4)",
                     "EnableDevice(4,1)", "Disconnect()"}));
    EXPECT_EQ(ui.messages,
              Calls{"'Cihaz4' (4) cihazı: 4 kaydın yetkisi kaldırıldı; hepsi artık Kullanıcı."});
}

TEST_F(DeviceCommands, AnErrorInThePrivilegeLoopStillReleasesTheTerminal) {
    addUsbDevice(4);
    device.users = {{15, 4, 0, 1, 1}, {16, 4, 0, 1, 1}};
    // Picks out the second user by the start of the call text, so user 15 is already changed when
    // the error comes.
    device.failOn = "SetUserPrivilege(4,16";
    ui.answers = {true};
    try {
        CihazSifreSil(device, table(), ui);
        FAIL();
    } catch (const DeviceError& e) {
        // The error reaches the caller with the device's name put in front of its own text.
        EXPECT_EQ(std::string(e.what()),
                  "'Cihaz4' (4) cihazı: Cihaz hatası: SetUserPrivilege(4,16,4,0,0)");
    }
    // Cleanup is checked by the last two calls alone: enable first, then disconnect, since
    // enabling needs the open connection.
    EXPECT_EQ(Calls(device.calls.end() - 2, device.calls.end()),
              (Calls{"EnableDevice(4,1)", "Disconnect()"}));
}

TEST_F(DeviceCommands, ClearLogReportsWhenDone) {
    addUsbDevice(2);
    ui.answers = {true};
    YedekleriSil(context, device, ui);
    // Asked with the terminal let go; read again before the erase.
    EXPECT_EQ(
        device.calls,
        (Calls{"ConnectSerial(2,0,115200)", "ReadMark=true", "GetDeviceStatus(2,6)", "Disconnect()",
               "ConnectSerial(2,0,115200)", "ReadMark=true", "GetDeviceStatus(2,6)",
               "EnableDevice(2,0)", "ClearLogRecords(2)", "EnableDevice(2,1)", "Disconnect()"}));
    EXPECT_EQ(ui.messages, Calls{"Silme işlemi tamamlandı."});
    const std::string question = ui.questions[0];
    // The question breaks its line with a bare carriage return; a line feed anywhere in it fails
    // the next check.
    EXPECT_NE(question.find("emin olun. \rBu işlem"), std::string::npos);
    EXPECT_EQ(question.find('\n'), std::string::npos);
}

// The erase question is asked without the folder's lock, which a scheduled run may be waiting
// for; records that reached the terminal meanwhile are asked about again before anything goes.
TEST_F(DeviceCommands, TheEraseQuestionHoldsNoLockAndAsksAgainWhenTheCountChanged) {
    struct LockWatchingUi : ScriptedUi {
        const ProgramContext* context = nullptr;
        RecordingDevice* terminal = nullptr;
        std::vector<bool> lockFree;
        bool confirm(const std::string& caption, const std::string& text) override {
            // The optional is a temporary, so a lock obtained by this probe is released at the end
            // of the statement and cannot block the erase that follows.
            lockFree.push_back(FileLock::tryFor(transferLockPath(*context), 0).has_value());
            terminal->statusValue += 3;  // a person clocks in while the question is open
            return ScriptedUi::confirm(caption, text);
        }
    } watching;
    watching.context = &context;
    watching.terminal = &device;
    addUsbDevice(2);
    // The count starts at 2, so the first question says 2. Answering it raises the count to 5, the
    // reread no longer matches, and the second question says 5. The refusal there ends the command
    // without an erase.
    device.statusValue = 2;
    watching.answers = {true, false};
    YedekleriSil(context, device, watching);
    EXPECT_EQ(watching.lockFree, (std::vector<bool>{true, true}));
    ASSERT_EQ(watching.questions.size(), 2u);
    EXPECT_NE(watching.questions[0].find(aktarilmamisKayitUyarisi(2)), std::string::npos);
    EXPECT_NE(watching.questions[1].find(aktarilmamisKayitUyarisi(5)), std::string::npos);
    EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "ClearLogRecords(2)"), 0);
    EXPECT_TRUE(watching.messages.empty());
}

// While a device's transfer is cut off and unfinished, or a transfer runs, its log is not erased.
TEST_F(DeviceCommands, ClearLogWaitsForTransfers) {
    addUsbDevice(2);
    // Gives the row a CihazNo that differs from its MakineNo, so the expected '(7)' shows that
    // messages use CihazNo, while terminal calls carry MakineNo 2.
    table().edit();
    table().setInteger("CihazNo", 7);
    table().setText("CihazAdi", "Giriş");
    table().post();
    JournalEntry entry;
    entry.device.CihazAdi = "Giriş";
    entry.device.CihazNo = 7;
    entry.device.MakineNo = 2;
    // From here until done() the entry counts as an unfinished transfer for this device, and the
    // erase is refused before any terminal call.
    DeviceJournal journal = DeviceJournal::begin(context, entry);
    ui.answers = {true, true};
    YedekleriSil(context, device, ui);
    EXPECT_TRUE(device.calls.empty());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0], yarimAktarimVarMesaji("'Giriş' (7)"));
    EXPECT_NE(yarimAktarimlarMesaji(context).find("'Giriş' (7)"), std::string::npos);
    // Closed before the lock is taken, so that the next refusal can come only from the lock.
    journal.done();
    {
        // Held just for this block; its release at the closing brace lets the final erase go
        // through.
        FileLock transfer(transferLockPath(context));
        YedekleriSil(context, device, ui);
        EXPECT_TRUE(device.calls.empty());
        EXPECT_EQ(ui.messages.back(), kBaskaAktarimSuruyor);
    }
    EXPECT_EQ(yarimAktarimlarMesaji(context), "");
    YedekleriSil(context, device, ui);
    EXPECT_EQ(ui.messages.back(), "Silme işlemi tamamlandı.");
}

TEST_F(DeviceCommands, EmptyListOrUnknownTypeSaysTheConnectionFailed) {
    ui.answers = {true, true};
    YedekleriSil(context, device, ui);  // empty list
    table().append();
    table().setInteger("BaglantiTipi", 7);
    table().setInteger("CihazNo", 7);
    table().setText("CihazAdi", "Yedi");
    table().post();
    CihazSifreSil(device, table(), ui);
    EXPECT_TRUE(device.calls.empty());
    // With no row there is no device to name, so the first message has no prefix; the second names
    // the row whose connection type 7 is not supported.
    EXPECT_EQ(ui.messages,
              (Calls{"Bağlantı kurulamadı.", "'Yedi' (7) cihazı: Bağlantı kurulamadı."}));
}

TEST_F(DeviceCommands, NewDeviceDefaultsAndDelete) {
    startNewDevice(context);
    EXPECT_EQ(table().asInteger("CihazNo"), 1);
    EXPECT_EQ(table().asText("CihazAdi"), "Cihaz1");
    EXPECT_EQ(table().asInteger("BaglantiTipi"), 1);
    EXPECT_EQ(table().asInteger("Port"), 5005);
    EXPECT_EQ(table().asInteger("Isaret"), 1);
    EXPECT_EQ(table().asInteger("GCTip"), 0);
    EXPECT_TRUE(table().isEmpty("IPAdres"));
    table().setText("IPAdres", "10.0.0.9");  // an Ethernet device is saved with its address
    saveDevice(context, ui);
    startNewDevice(context);  // "İptal" on a second one
    // Cancelling drops the pending row, leaving the saved Cihaz1 as the one the later delete asks
    // about.
    cancelDevice(context);
    EXPECT_EQ(table().rowCount(), 1);
    // The saved row is tab separated and starts after a line break, so it is not the file's first
    // line. The two tabs after the address enclose an empty field.
    EXPECT_NE(folder.read("Cihazlar.Dat").find("\r\n1\tCihaz1\t1\t1\t10.0.0.9\t\t5005\t1\t"),
              std::string::npos);

    ui.answers = {false, true};
    // A refusal returns false and keeps the row; the second answer, yes, removes it from the table
    // and from the file.
    EXPECT_FALSE(deleteDevice(context, ui));
    EXPECT_EQ(table().rowCount(), 1);
    EXPECT_TRUE(deleteDevice(context, ui));
    EXPECT_EQ(folder.read("Cihazlar.Dat").find("Cihaz1"), std::string::npos);
    EXPECT_EQ(ui.questions[0],
              "UYARI|'Cihaz1' (1) cihazı: Bu cihazı silmek istediğinizden emin misiniz?|Hayır");
    ui.answers = {true};
    EXPECT_THROW(deleteDevice(context, ui), Error);  // empty list
}

TEST(DeviceClock, TextsAndDayNames) {
    EXPECT_EQ(formatTerminalTime({2024, 3, 5, 9, 7, 0, 2}), "05.03.2024  Salı 09:07");
    // Day numbers outside 1 to 7, here 0 and 8, give an empty name, but the spaces around it stay,
    // hence three in a row.
    EXPECT_EQ(formatTerminalTime({2024, 3, 5, 9, 7, 0, 0}), "05.03.2024   09:07");
    EXPECT_EQ(formatTerminalTime({2024, 3, 5, 9, 7, 0, 8}), "05.03.2024   09:07");
    EXPECT_EQ(formatPcTime({2024, 9, 1, 14, 5, 9, 0}), "01.09.2024  Pazar 14:05:09");
    // The two numberings differ: terminal days run from Monday as 1 to Sunday as 7, PC days from
    // Sunday as 1 to Saturday as 7. Swapping the helpers would shift the name by a day.
    EXPECT_EQ(terminalDayName(1), "Pazartesi");
    EXPECT_EQ(pcDayName(1), "Pazar");
    EXPECT_EQ(pcDayName(7), "Cumartesi");
    EXPECT_EQ(terminalDayName(7), "Pazar");
}

TEST(DeviceClock, SettingLocksAroundEachCallAndReadsBack) {
    RecordingDevice device;
    device.deviceTime = {2024, 3, 5, 9, 7, 0, 2};
    const DeviceTime time = setDeviceClockFromPc(device, 3);
    // The result is what GetDeviceTime read back, here the preset 09:07, not the PC time that was
    // sent.
    EXPECT_EQ(time.hour, 9);
    EXPECT_EQ(device.calls, (Calls{"EnableDevice(3,0)", "SetDeviceTime(3)", "EnableDevice(3,1)",
                                   "EnableDevice(3,0)", "GetDeviceTime(3)", "EnableDevice(3,1)"}));
}

}  // namespace
}  // namespace kestrova
