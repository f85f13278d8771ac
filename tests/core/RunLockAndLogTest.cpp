// One run at a time per program folder, and the run log every run appends to.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "RecordingDevice.h"
#include "ScriptedUi.h"
#include "TestFolder.h"
#include "program/WindowLock.h"
#include "support/Cp1254.h"
#include "support/Error.h"
#include "support/FileLock.h"
#include "support/Files.h"
#include "transfer/AttendanceTransfer.h"
#include "transfer/RunLog.h"

#ifndef _WIN32
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace kestrova {
namespace {

using test::RecordingDevice;
using test::ScriptedUi;
using test::TestFolder;

class RunLockAndLog : public ::testing::Test {
  protected:
    void SetUp() override {
        folder.write("Backup/.keep", "");
        context.OutputFilePath = folder.file("Hareketler.txt");
        MemTable& t = context.DataModul.CihazTable;
        t.open();
        t.append();
        t.setInteger("CihazNo", 7);
        t.setText("CihazAdi", "Giriş Kapısı");
        t.setInteger("MakineNo", 1);
        t.setInteger("BaglantiTipi", 3);
        t.setInteger("Isaret", 1);
        t.post();
        device.records = {{0, 15, 0, 1, 2024, 3, 5, 8, 0, 0}, {0, 16, 0, 1, 2024, 3, 5, 9, 0, 0}};
    }
    std::string lockPath() const { return transferLockPath(context); }
    std::string log() const { return cp1254ToUtf8(folder.read("Aktarim.log")); }

    TestFolder folder;
    ProgramContext context{folder.path()};
    RecordingDevice device;
    ScriptedUi ui;
};

TEST_F(RunLockAndLog, ASecondRunIsRefusedOrWaits) {
    {
        FileLock other(lockPath());  // another program's run
        EXPECT_THROW(runAttendanceTransfer(context, device, ui, {}), TransferBusy);
        EXPECT_TRUE(device.calls.empty());
    }
    TransferOptions waiting;
    waiting.lockWaitMs = 5000;
    auto other = std::make_unique<FileLock>(lockPath());
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        other.reset();
    });
    const TransferOutcome outcome = runAttendanceTransfer(context, device, ui, waiting);
    release.join();
    EXPECT_EQ(outcome.lines, 2);
}

// One window per program folder: a second one is told which folder is open; a transfer of
// kestrova-aktar runs beside the window all the same.
TEST_F(RunLockAndLog, OneWindowPerFolderAndTransfersBesideIt) {
    const std::optional<FileLock> window = takeWindowLock(context);
    ASSERT_TRUE(window.has_value());
    EXPECT_FALSE(takeWindowLock(context).has_value());
    const std::string named = "'" + folder.path().substr(0, folder.path().size() - 1) + "'";
    EXPECT_NE(pencereAcikMesaji(context).find(named), std::string::npos);
    EXPECT_EQ(runAttendanceTransfer(context, device, ui, {}).lines, 2);
}

#ifndef _WIN32
// A lock whose holder died is no lock.
TEST_F(RunLockAndLog, ALockLeftByADeadProcessIsNoLock) {
    const pid_t holder = ::fork();
    if (holder == 0) {
        FileLock lock(lockPath());
        ::pause();
        ::_exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(FileLock::tryFor(lockPath(), 0).has_value());
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_EQ(runAttendanceTransfer(context, device, ui, {}).lines, 2);
}
#endif

TEST_F(RunLockAndLog, EveryRunAppendsItsBlock) {
    runAttendanceTransfer(context, device, ui, {});
    TransferOptions unattended;
    unattended.startedBy = kKomutSatirindan;
    device.failOn = "FetchLogRecord";
    device.failOnOccurrence = 2;
    EXPECT_EQ(transferExitStatus(runAttendanceTransfer(context, device, ui, unattended)), 1);
    const std::string text = log();
    EXPECT_EQ(text.find("=== Aktarım "), 0u) << text;
    // Each block holds the run's report, set in by two spaces.
    EXPECT_NE(text.find("  Tamamlanan cihazlar (1):\r\n"
                        "    'Giriş Kapısı' (7): 2 satır yazıldı.\r\n"
                        "  Çıktı dosyası: " +
                        context.OutputFilePath + "\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("  Sonuç: 2 kayıt aktarıldı: 1 cihaz tamamlandı.\r\n"), std::string::npos)
        << text;
    // A device broken off in the middle keeps the line it gave; its journal keeps the rest.
    EXPECT_NE(text.find(", başlatan: kestrova-aktar\r\n  Çalışma: "), std::string::npos) << text;
    EXPECT_NE(text.find("  Sorunlu cihazlar (1):\r\n"
                        "    'Giriş Kapısı' (7): Aktarım hata ile kesildi: Cihaz hatası: "
                        "FetchLogRecord(1). 1 satır dosyalara yazıldı; kalan kayıtlar cihazda "
                        "duruyor, bir sonraki aktarım onları okur."),
              std::string::npos)
        << text;
    const auto last = lastUnattendedRun(context);
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->result,
              "Sonuç: 1 kayıt aktarıldı: 0 cihaz tamamlandı. 1 cihazda aktarım hata ile "
              "kesildi.");
    EXPECT_EQ(last->when.size(), std::string("15.12.2026 11:20:05 - 15.12.2026 11:20:07").size());
}

// Every run's start line comes before any terminal is touched; a run killed after it leaves it
// alone, and the next run says so. A refused run leaves a block of its own.
TEST_F(RunLockAndLog, TheLogIsHonestAboutKilledAndRefusedRuns) {
    folder.write("Aktarim.log", utf8ToCp1254("=== Aktarım başladı 14.12.2026 23:59:00, başlatan: "
                                             "kestrova-aktar, çalışma: olen\r\n"));
    runAttendanceTransfer(context, device, ui, {});
    {
        FileLock other(lockPath());
        EXPECT_THROW(runAttendanceTransfer(context, device, ui, {}), TransferBusy);
    }
    const std::string text = log();
    EXPECT_NE(
        text.find(
            "    Önceki aktarım bitmeden kesilmiş (başladığı an: 14.12.2026 23:59:00); program "
            "kapatılmış ya da bilgisayarın elektriği kesilmiş olabilir."),
        std::string::npos)
        << text;
    EXPECT_NE(text.find("=== Aktarım başladı "), text.rfind("=== Aktarım başladı ")) << text;
    EXPECT_NE(text.find("  Hata: Bu program klasöründe başka bir aktarım sürüyor"),
              std::string::npos)
        << text;
    EXPECT_FALSE(lastUnendedRun(context).has_value()) << text;
}

// Deleting the lock file (or anything else) while a run holds the folder lets no second run in.
TEST_F(RunLockAndLog, DeletingTheLockFileDefeatsNothing) {
    FileLock holder(lockPath());
    std::error_code ignored;
    std::filesystem::remove(folder.file("Aktarim.kilit"), ignored);
    EXPECT_THROW(runAttendanceTransfer(context, device, ui, {}), TransferBusy);
    EXPECT_TRUE(device.calls.empty());
}

// Two program folders that write one output file run one after the other.
TEST_F(RunLockAndLog, AnOutputFileHasOneWriterAtATime) {
    AppendFile otherFoldersRun(context.OutputFilePath);
    otherFoldersRun.lockForWriting(0);
    try {
        runAttendanceTransfer(context, device, ui, {});
        ADD_FAILURE() << "the run wrote beside another writer";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("başka bir aktarım tarafından kullanılıyor"),
                  std::string::npos)
            << e.what();
    }
    for (const std::string& call : device.calls) EXPECT_EQ(call.find("Connect"), std::string::npos);
}

TEST_F(RunLockAndLog, ALogThatCannotBeWrittenIsSaidAndTheRunGoesOn) {
    std::filesystem::create_directory(folder.file("Aktarim.log"));  // not a file
    const TransferOutcome outcome = runAttendanceTransfer(context, device, ui, {});
    EXPECT_EQ(outcome.lines, 2);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].find("Aktarım günlüğü yazılamadı: "), 0u) << ui.messages[0];
    EXPECT_FALSE(lastUnattendedRun(context).has_value());
}

}  // namespace
}  // namespace kestrova
