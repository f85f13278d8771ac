// The transfer under injected faults: every write and every flush of the output and backup
// files fails in turn (also after writing part of its bytes), and every fetch from a terminal
// breaks in turn; after each fault one ordinary run. Then both files must hold every record of
// the terminals' logs exactly once, as whole lines, after the bytes they held before.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "NamedCase.h"
#include "TestFolder.h"
#include "device/SimulatedDevice.h"
#include "program/Startup.h"
#include "support/Clock.h"
#include "support/Error.h"
#include "support/Files.h"
#include "transfer/AttendanceTransfer.h"
#include "transfer/LineSink.h"
#include "transfer/RunJournal.h"

namespace kestrova {
namespace {

using test::PrintTo;
using test::TestFolder;

// Two terminals with generated logs and a few malformed records (which make no line).
std::string simulatorFile(int faultyFetchesOn1 = -1) {
    nlohmann::json doc = {
        {"terminals",
         {{{"name", "Giriş"},
           {"machineNumber", 1},
           {"usb", true},
           {"log", {{15, 1281, 2024, 3, 5, 17, 30, 0}, {16, 1, 1950, 1, 1, 8, 0, 0}}},
           {"generateLog", {{"count", 90}, {"seed", 7}, {"from", "2024-01-01"}}},
           {"faults", {{"errorAfterFetches", faultyFetchesOn1}, {"errorText", "Hat koptu"}}}},
          {{"name", "Çıkış"},
           {"machineNumber", 2},
           {"serialPort", 3},
           {"generateLog", {{"count", 70}, {"seed", 9}, {"from", "2024-02-01"}}}}}}};
    return doc.dump();
}

// The messages a run showed, one after the other.
struct MessageLog : SilentUi {
    std::string text;
    void showMessage(const std::string& message) override { text += message; }
};

struct Program {
    TestFolder folder;
    std::unique_ptr<ProgramContext> context;

    Program(const std::string& outputBefore, const std::string& backupBefore) {
        folder.write("Cihazlar.Dat",
                     "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tPort\tIsaret\tGCTip\r\n"
                     "1\tGiriş\t1\t3\t0\t1\t0\r\n2\tÇıkış\t2\t2\t3\t1\t1\r\n");
        folder.write("SanalCihazlar.json", simulatorFile());
        folder.write("Hareketler.txt", outputBefore);
        folder.write("Backup/" + today() + ".txt", backupBefore);
        context = std::make_unique<ProgramContext>(folder.path());
        EXPECT_EQ(runStartup(*context), std::nullopt);
    }

    static std::string today() {
        const LocalDateTime now = localNow();
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.year, now.month, now.day);
        return text;
    }

    // One run as the window or kestrova-aktar makes it; the error text of a run that fails
    // (a run log that cannot be written is said as a message).
    std::string run() {
        SimulatedDevice device(folder.file("SanalCihazlar.json"));
        MessageLog ui;
        try {
            const TransferOutcome outcome = runAttendanceTransfer(*context, device, ui, {});
            if (!outcome.backupError.empty()) return outcome.backupError;
            return ui.text.find("Aktarım günlüğü yazılamadı") != std::string::npos ? ui.text : "";
        } catch (const Error& e) {
            return e.what();
        }
    }

    std::string output() const { return folder.read("Hareketler.txt"); }
    std::string backup() const { return folder.read("Backup/" + today() + ".txt"); }
};

struct Start {
    const char* name;
    std::string output, backup;
};

class CrashSweep : public ::testing::TestWithParam<Start> {
  protected:
    void SetUp() override {
        LineSink::setPieceSize(300);  // many writes per device
        Program reference(GetParam().output, GetParam().backup);
        ASSERT_EQ(reference.run(), "");
        expectedOutput = reference.output();
        expectedBackup = reference.backup();
        ASSERT_GT(expectedOutput.size(), GetParam().output.size() + 150 * 20);
    }
    void TearDown() override {
        setFileFaultPlan({});
        LineSink::setPieceSize(1 << 20);
    }

    // After the faulty run, an ordinary one brings both files to the reference.
    void expectWhole(Program& program, const std::string& what) {
        setFileFaultPlan({});
        const std::string error = program.run();
        EXPECT_EQ(error, "") << what;
        EXPECT_EQ(program.output(), expectedOutput) << what;
        EXPECT_EQ(program.backup(), expectedBackup) << what;
        EXPECT_FALSE(program.folder.exists("Aktarim.yarim")) << what;
    }

    std::string expectedOutput, expectedBackup;
};

TEST_P(CrashSweep, EveryFailingWriteOrFlush) {
    for (const bool shortWrite : {false, true}) {
        for (std::int64_t n = 1;; ++n) {
            Program program(GetParam().output, GetParam().backup);
            FileFaultPlan plan;
            plan.failWriteAt = n;
            plan.shortWrite = shortWrite;
            setFileFaultPlan(plan);
            const std::string error = program.run();
            const bool hit = fileCallCounts().writes >= n;
            if (!hit) break;
            EXPECT_NE(error, "") << "write " << n;
            expectWhole(program, "write " + std::to_string(n) + (shortWrite ? " (short)" : ""));
        }
    }
    for (std::int64_t n = 1;; ++n) {
        Program program(GetParam().output, GetParam().backup);
        FileFaultPlan plan;
        plan.failSyncAt = n;
        setFileFaultPlan(plan);
        const std::string error = program.run();
        if (fileCallCounts().syncs < n) break;
        expectWhole(program, "flush " + std::to_string(n));
    }
}

TEST_P(CrashSweep, EveryBrokenFetch) {
    for (int fetches = 0; fetches < 92; fetches += 3) {
        Program program(GetParam().output, GetParam().backup);
        program.folder.write("SanalCihazlar.json", simulatorFile(fetches));
        EXPECT_EQ(program.run(), "Hat koptu") << fetches;
        EXPECT_TRUE(program.folder.exists("Aktarim.yarim"));
        program.folder.write("SanalCihazlar.json", [&] {
            auto doc = nlohmann::json::parse(program.folder.read("SanalCihazlar.json"));
            doc["terminals"][0]["faults"]["errorAfterFetches"] = -1;
            return doc.dump();
        }());
        expectWhole(program, "fetch " + std::to_string(fetches));
    }
}

INSTANTIATE_TEST_SUITE_P(Transfer, CrashSweep,
                         ::testing::Values(Start{"EmptyFiles", "", ""},
                                           Start{"FilesEndingWithABreak", "eski satır\r\n",
                                                 "eski\r\n"},
                                           Start{"FilesEndingWithoutABreak", "eski satır", "eski"}),
                         [](const auto& info) { return std::string(info.param.name); });

// The journal of a run that died while it read all `count` new records of a USB terminal.
RunJournal usbJournal(const Program& program, const std::string& name, int machine,
                      std::int64_t count) {
    RunJournal j;
    j.device.CihazAdi = name;
    j.device.CihazNo = machine;
    j.device.MakineNo = machine;
    j.device.BaglantiTipi = 3;
    j.EntryText = "1";
    j.ExitText = "0";
    j.logCount = count;
    j.unreadCount = count;
    j.outputPath = program.folder.file("Hareketler.txt");
    j.backupPath = program.folder.file("Backup/" + Program::today() + ".txt");
    return j;
}

// A run that died after the journal was written and part of its lines reached the files (as a
// kill leaves it): the next run cuts the torn line and appends what is missing, once.
TEST(Recovery, ATornTailIsCutAndTheMissingLinesAppended) {
    Program reference("", "");
    ASSERT_EQ(reference.run(), "");
    const std::string whole = reference.output();

    Program program("", "");
    // Device 1 taken by a run that died: its records are marked read, part of a line written.
    SimulatedDevice device(program.folder.file("SanalCihazlar.json"));
    ASSERT_TRUE(device.ConnectSerial(1, 0, 115200));
    std::int32_t count = 0;
    device.GetDeviceStatus(1, 8, count);
    const RunJournal j = usbJournal(program, "Giriş", 1, count);
    writeRunJournal(program.folder.file("Aktarim.yarim"), j);
    device.SetReadMark(true);
    device.LoadLogRecords(1);
    device.Disconnect();
    const std::size_t cut = whole.find("\r\n", 500) + 5;  // a few lines and a torn one
    program.folder.write("Hareketler.txt", whole.substr(0, cut));

    SimulatedDevice again(program.folder.file("SanalCihazlar.json"));
    MessageLog ui;
    runAttendanceTransfer(*program.context, again, ui, {});
    EXPECT_EQ(program.output(), whole);
    EXPECT_EQ(program.backup(), reference.backup());
    EXPECT_NE(ui.text.find("Yarım kalan aktarım tamamlandı"), std::string::npos) << ui.text;
    EXPECT_NE(ui.text.find("yarım kalmış son satır silindi"), std::string::npos) << ui.text;
}

// A run that died after its journal but before it loaded the records took nothing: the next run
// reads them as new ones, once, and says so.
TEST(Recovery, ARunThatDiedBeforeLoadingTookNothing) {
    Program reference("", "");
    ASSERT_EQ(reference.run(), "");
    Program program("", "");
    writeRunJournal(program.folder.file("Aktarim.yarim"), usbJournal(program, "Giriş", 1, 92));
    MessageLog ui;
    SimulatedDevice device(program.folder.file("SanalCihazlar.json"));
    runAttendanceTransfer(*program.context, device, ui, {});
    EXPECT_EQ(program.output(), reference.output());
    EXPECT_NE(ui.text.find("kayıt alınmadan durmuştu"), std::string::npos) << ui.text;
}

// The terminal's log was cleared after the run died: the whole lines stay, the torn one goes,
// and the report says that records could not be recovered and where to look.
TEST(Recovery, AClearedLogIsReportedAndTheWholeLinesKept) {
    Program program("", "");
    const RunJournal j = usbJournal(program, "Giriş", 1, 92);
    writeRunJournal(program.folder.file("Aktarim.yarim"), j);
    program.folder.write("Hareketler.txt", "001,000015,0,2024/03/05,17:30:00,1\r\n001,0000");
    {
        SimulatedDevice device(program.folder.file("SanalCihazlar.json"));
        ASSERT_TRUE(device.ConnectSerial(1, 0, 115200));
        device.ClearLogRecords(1);
    }
    SimulatedDevice device(program.folder.file("SanalCihazlar.json"));
    MessageLog ui;
    runAttendanceTransfer(*program.context, device, ui, {});
    EXPECT_EQ(program.output().substr(0, 37), "001,000015,0,2024/03/05,17:30:00,1\r\n0");
    EXPECT_NE(ui.text.find("92 kayıttan çıktı dosyasında 1 satır var"), std::string::npos)
        << ui.text;
    EXPECT_NE(ui.text.find("Yedek dosyasına bakın"), std::string::npos) << ui.text;
    EXPECT_FALSE(program.folder.exists("Aktarim.yarim"));
}

// A device that cannot be reached for the recovery keeps the journal and reads nothing new.
TEST(Recovery, AnUnreachableDeviceKeepsTheJournalAndStopsTheRun) {
    Program program("", "");
    const RunJournal j = usbJournal(program, "Yok", 9, 0);
    writeRunJournal(program.folder.file("Aktarim.yarim"), j);
    const std::string error = program.run();
    EXPECT_NE(error.find("Yarım kalan aktarım tamamlanamadı: 'Yok'"), std::string::npos) << error;
    EXPECT_TRUE(program.folder.exists("Aktarim.yarim"));
    EXPECT_EQ(program.output(), "");
}

}  // namespace
}  // namespace kestrova
