#include <gtest/gtest.h>

#include <algorithm>

#include "FaultyFileSystem.h"
#include "RecordingDevice.h"
#include "ScriptedUi.h"
#include "TestFolder.h"
#include "support/Clock.h"
#include "support/Error.h"
#include "transfer/AttendanceTransfer.h"
#include "transfer/RunReport.h"

namespace kestrova {
namespace {

using test::RecordingDevice;
using test::ScriptedUi;
using test::TestFolder;

// A terminal on the network never answers; the others do.
struct NetworkDown : RecordingDevice {
    bool ConnectNetwork(std::int32_t m, const std::string& ip, std::int32_t port,
                        std::int32_t password) override {
        RecordingDevice::ConnectNetwork(m, ip, port, password);
        return false;
    }
};

class RunReportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.write("Backup/.keep", "");
        context.OutputFilePath = folder.file("Hareketler.txt");
        context.DataModul.CihazTable.open();
        options.report = [this](const RunReport& report) { reports.push_back(report); };
    }
    void addDevice(int cihazNo, const std::string& name, int type) {
        MemTable& t = context.DataModul.CihazTable;
        t.append();
        t.setInteger("CihazNo", cihazNo);
        t.setText("CihazAdi", name);
        t.setInteger("MakineNo", cihazNo);
        t.setInteger("BaglantiTipi", type);
        t.setInteger("Isaret", 1);
        t.setInteger("GCTip", 1);
        t.setText("Aciklama", kAktarimTamamlandi);  // what the run before left
        t.post();
    }
    std::vector<std::string> statuses() {
        MemTable& t = context.DataModul.CihazTable;
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next()) out.push_back(t.asText("Aciklama"));
        return out;
    }
    static LogRecord record(int person, int month, int day) {
        return {0, person, 0, 1, 2024, month, day, 8, 0, 0};
    }

    TestFolder folder;
    ProgramContext context{folder.path()};
    NetworkDown device;
    ScriptedUi ui;
    TransferOptions options;
    std::vector<RunReport> reports;
};

// A completed, an unreachable and a failed device, and one after it: the problems come first,
// named, with the reason and where the lines are; then the lines and the records left out.
TEST_F(RunReportTest, NamesEveryDeviceWithHowItWentProblemsFirst) {
    addDevice(1, "Giriş Kapısı", 3);
    addDevice(2, "Ön Kapı", 1);
    addDevice(3, "Ofis", 2);
    addDevice(4, "Depo", 2);
    // Every terminal gives the same log: one good record, one malformed, one outside March.
    device.records = {record(5, 3, 5), record(6, 13, 1), record(7, 4, 10)};
    device.failOn = "FetchLogRecord(3)";
    device.failOnOccurrence = 2;  // "Ofis" breaks off after its first record
    options.yedekAl = [] { return true; };
    options.from = CalendarDate{2024, 3, 1};
    options.to = CalendarDate{2024, 3, 31};

    // The broken line ends its device only: the run goes on with the next terminal.
    runAttendanceTransfer(context, device, ui, options);
    EXPECT_EQ(statuses(), (std::vector<std::string>{kAktarimTamamlandi, kBaglantiKurulamadiDurumu,
                                                    kAktarimHataIleKesildi, kAktarimTamamlandi}));
    ASSERT_EQ(reports.size(), 1u);
    const std::string backup = reports[0].files.at(1).substr(std::string("Yedek dosyası: ").size());
    EXPECT_EQ(
        runReportText(reports[0]),
        "Sorunlu cihazlar (2):\n"
        "  'Ön Kapı' (2): Bağlantı kurulamadı: cihaz cevap vermedi; açık olduğunu, bağlantı "
        "bilgilerini ve parolasını denetleyin. Kayıtları cihazda duruyor.\n"
        "  'Ofis' (3): Aktarım hata ile kesildi: Cihaz hatası: FetchLogRecord(3). 1 satır "
        "dosyalara yazıldı; kalan kayıtlar cihazda duruyor, bir sonraki aktarım onları okur.\n"
        "Tamamlanan cihazlar (2):\n"
        "  'Giriş Kapısı' (1): 1 satır yazıldı; 2 kayıt dosyalara yazılmadı: 1 kaydın tarihi ya "
        "da saati geçersiz, 1 kayıt seçilen tarih aralığının dışında.\n"
        "  'Depo' (4): 1 satır yazıldı; 2 kayıt dosyalara yazılmadı: 1 kaydın tarihi ya "
        "da saati geçersiz, 1 kayıt seçilen tarih aralığının dışında.\n"
        "Çıktı dosyası: " +
            context.OutputFilePath +
            "\n"
            "Yedek dosyası: " +
            backup +
            "\n"
            "Sonuç: 3 kayıt aktarıldı: 2 cihaz tamamlandı, 1 cihaza bağlanılamadı. 1 cihazda "
            "aktarım hata ile kesildi.\n");
    EXPECT_EQ(backup.rfind(folder.file("Backup/"), 0), 0u) << backup;
}

// An error before any device (the output file cannot be opened): every ticked device says it
// was not transferred, instead of what the run before left in its row, and the report says why.
TEST_F(RunReportTest, AnErrorBeforeAnyDeviceLeavesEveryDeviceNotTransferred) {
    addDevice(1, "Giriş Kapısı", 3);
    addDevice(2, "Ön Kapı", 1);
    context.OutputFilePath = folder.file("yok/Hareketler.txt");  // its folder is missing
    EXPECT_THROW(runAttendanceTransfer(context, device, ui, options), Error);
    EXPECT_EQ(statuses(), (std::vector<std::string>{kAktarilmadi, kAktarilmadi}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_FALSE(reports[0].error.empty());
    EXPECT_TRUE(reports[0].completed.empty());
    EXPECT_EQ(reports[0].problems,
              (std::vector<std::string>{
                  "'Giriş Kapısı' (1): Aktarılmadı: aktarım bu cihaza gelmeden bir hata ile "
                  "bitti. Kayıtları cihazda duruyor.",
                  "'Ön Kapı' (2): Aktarılmadı: aktarım bu cihaza gelmeden bir hata ile bitti. "
                  "Kayıtları cihazda duruyor."}));
    EXPECT_EQ(reports[0].files, (std::vector<std::string>{"Dosyalara satır yazılmadı."}));
}

// A backup file that fails ends the run after the device in hand (the output file has its
// lines): the devices after it say they were not transferred, and the report gives the error.
TEST_F(RunReportTest, ABackupFileThatFailsLeavesTheRestNotTransferred) {
    addDevice(1, "Giriş Kapısı", 3);
    addDevice(2, "Ön Kapı", 3);
    device.records = {record(5, 3, 5)};
    const LocalDateTime today = localNow();
    test::FaultyFileSystem files;
    files.failAt(test::FaultyFileSystem::Kind::Write, 1, false, ENOSPC,
                 backupFilePath(context, today.year, today.month, today.day));
    const TransferOutcome outcome = runAttendanceTransfer(context, device, ui, options);
    EXPECT_FALSE(outcome.backupError.empty());
    EXPECT_EQ(statuses(), (std::vector<std::string>{kAktarimTamamlandi, kAktarilmadi}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].error, outcome.backupError);
    EXPECT_EQ(reports[0].files.at(1), "Yedek dosyası yazılamadı (hata yukarıda).");
}

// A component that fails while connecting (its process gone): the error names the device,
// which shows "Aktarım hata ile kesildi"; the devices after it were not transferred.
TEST_F(RunReportTest, AComponentErrorWhileConnectingNamesTheDevice) {
    addDevice(1, "Giriş Kapısı", 3);
    addDevice(2, "Ön Kapı", 3);
    device.failOn = "ConnectSerial(1";
    try {
        runAttendanceTransfer(context, device, ui, options);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "'Giriş Kapısı' (1) cihazı: Cihaz hatası: ConnectSerial(1,0,115200)");
    }
    EXPECT_EQ(statuses(), (std::vector<std::string>{kAktarimHataIleKesildi, kAktarilmadi}));
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].problems.size(), 2u);
}

// A run that first finishes what a cut-off run left counts those lines in its headline too.
TEST_F(RunReportTest, TheHeadlineCountsTheLinesOfACutOffRun) {
    addDevice(1, "Giriş Kapısı", 3);
    device.records = {record(5, 3, 5), record(6, 3, 6)};
    {
        test::FaultyFileSystem files;
        files.failAt(test::FaultyFileSystem::Kind::Write, 1, false, EIO, context.OutputFilePath);
        try {
            runAttendanceTransfer(context, device, ui, options);
        } catch (const Error&) {
        }
    }
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].summary.find("Yarım kalan"), std::string::npos) << reports[0].summary;
    device.records.clear();  // given up by the terminal: in the cut-off run's spool only
    runAttendanceTransfer(context, device, ui, options);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].summary,
              "0 kayıt aktarıldı: 1 cihaz tamamlandı. Yarım kalan aktarımlardan 2 satır çıktı "
              "dosyasına eklendi.");
    EXPECT_EQ(reports[1].files.at(0), "Çıktı dosyası: " + context.OutputFilePath);
    const std::string lines = folder.read("Hareketler.txt");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 2) << lines;
}

// A run refused before it began (another run holds the folder) has no report: its message says it.
TEST_F(RunReportTest, ARefusedRunHasNone) {
    addDevice(1, "Giriş Kapısı", 3);
    context.TransferRunning = true;
    EXPECT_THROW(runAttendanceTransfer(context, device, ui, options), Error);
    EXPECT_TRUE(reports.empty());
    context.TransferRunning = false;
}

}  // namespace
}  // namespace kestrova
