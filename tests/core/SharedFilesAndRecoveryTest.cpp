// What operators and other programs do to the files between runs and during them: a second
// writer while a run waits for the lock, two program folders on one output file, payroll
// renaming the file, a journal folder deleted or copied, a log cleared, a spool damaged. After
// each, every record is in the files once, as whole lines, or said where it is.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "FaultyFileSystem.h"
#include "TransferProgram.h"
#include "journal/AppendTarget.h"
#include "support/Cp1254.h"
#include "support/Text.h"

namespace kestrova {
namespace {

using test::entriesLeftIn;
using test::FaultyFileSystem;
using test::Program;
using test::simulatorFile;
using test::sortedLines;
using Kind = FaultyFileSystem::Kind;

// `count` lines of another program folder's terminal.
std::string foreignLines(int count) {
    std::string lines;
    for (int i = 0; i < count; ++i) lines += format("900,%06d,1,2024/06/01,08:00:00,1\r\n", i);
    return lines;
}

// The bytes of the side files ("-kurtarilan-") beside the output file.
std::string sideFiles(const Program& program) {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(program.folder.path()))
        if (e.path().filename().string().find("-kurtarilan-") != std::string::npos)
            all += Program::readFile(e.path().string());
    return all;
}

class SharedFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(reference.run(), "");
        whole = reference.output();
    }
    void TearDown() override { AppendTarget::setPieceSize(1 << 20); }

    Program reference{"eski\r\n", ""};
    std::string whole;
    Program program{"eski\r\n", ""};
};

// Another program folder's run holds the output file and appends while this run waits for its
// lock; then this run's second device fails half-way through a write. The other run's lines are
// all kept, the failed device's torn bytes are cut back to whole lines, and the next run
// completes the file.
TEST_F(SharedFiles, ARunThatWaitedForTheLockCutsOnlyItsOwnBytes) {
    const std::string others = foreignLines(300);
    {
        FaultyFileSystem files;
        files.leaveAlone(program.terminals());
        auto other = std::make_unique<AppendTarget>(program.context->OutputFilePath, 0);
        // Writes to the output file: the other run's, device 1's, device 2's (short).
        files.failAt(Kind::Write, 3, true, ENOSPC, program.context->OutputFilePath);
        TransferOptions waiting;
        waiting.lockWaitMs = 10000;
        std::string error;
        std::thread run([&] { error = program.run(waiting); });
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        other->addLines(others);
        other->flush();
        other.reset();
        run.join();
        EXPECT_NE(error.find("dosyasında güvende"), std::string::npos) << error;
        const std::string afterFailure = program.output();
        EXPECT_EQ(afterFailure.substr(0, 6 + others.size()), "eski\r\n" + others);
        EXPECT_EQ(afterFailure.substr(afterFailure.size() - 2), "\r\n");
        EXPECT_NE(afterFailure.find("\r\n001,"), std::string::npos);
    }
    EXPECT_EQ(program.run(), "");
    EXPECT_EQ(sortedLines(program.output()), sortedLines(whole + others));
    EXPECT_EQ(sideFiles(program), "");
    EXPECT_EQ(entriesLeftIn(program.folder), 0);
}

// `file` is `expected` byte for byte; said briefly when it is not (where they part).
::testing::AssertionResult holds(const std::string& file, const std::string& expected) {
    if (file == expected) return ::testing::AssertionSuccess();
    std::size_t at = 0;
    while (at < file.size() && at < expected.size() && file[at] == expected[at]) ++at;
    return ::testing::AssertionFailure()
           << file.size() << " bytes where " << expected.size() << " were expected; from byte "
           << at << " it holds '" << file.substr(at, 80) << "' for '" << expected.substr(at, 80)
           << "'";
}

// The fault model's second writer: another program folder's run holds the output and backup
// files and appends whole lines to each while this run waits for their locks; then this run's
// second device fails half-way through a write, and the next run completes the files. Each
// file holds what it held before, the other run's lines, then this run's, every line once and
// whole, with files ending with a line break and without one.
TEST(SecondWriter, ItsLinesAndTheRunsAreEachInBothFilesOnce) {
    const std::string others = foreignLines(40);
    for (const std::string before : {"eski\r\n", "eski"}) {
        Program reference{before, before};
        ASSERT_EQ(reference.run(), "");
        const std::string ownOutput = reference.output().substr(before.size());
        const std::string ownBackup = reference.backup().substr(before.size());
        // How the other writer's lines look in a file that ends without a line break.
        const std::string othersHere =
            before.ends_with("\n") ? others : "\r\n" + others.substr(0, others.size() - 2);

        Program program{before, before};
        const LocalDateTime today = localNow();
        const std::string backupPath =
            backupFilePath(*program.context, today.year, today.month, today.day);
        {
            FaultyFileSystem files;
            files.leaveAlone(program.terminals());
            files.secondWriterBeforeLock(program.context->OutputFilePath, others);
            files.secondWriterBeforeLock(backupPath, others);
            // Device 1's write into the output file, then device 2's, torn.
            files.failAt(Kind::Write, 2, true, ENOSPC, program.context->OutputFilePath);
            TransferOptions waiting;
            waiting.lockWaitMs = 10000;
            EXPECT_NE(program.run(waiting).find("dosyasında güvende"), std::string::npos) << before;
        }
        EXPECT_TRUE(holds(program.backup(), before + othersHere + ownBackup)) << before;
        EXPECT_EQ(program.run(), "") << before;
        EXPECT_TRUE(holds(program.output(), before + othersHere + ownOutput)) << before;
        EXPECT_TRUE(holds(program.backup(), before + othersHere + ownBackup)) << before;
        EXPECT_EQ(sideFiles(program), "") << before;
        EXPECT_EQ(entriesLeftIn(program.folder), 0) << before;
        EXPECT_EQ(program.exitStatus, 0) << before;
    }
}

// A device broken off at its terminal leaves a Begun entry; a later device's write fails and
// leaves a Taken one with a torn line. The Taken entry is placed first, where its run left its
// lines; the Begun one then appends: nothing goes to a side file.
TEST_F(SharedFiles, TakenEntriesArePlacedBeforeBegunOnes) {
    AppendTarget::setPieceSize(300);
    program.folder.write("SanalCihazlar.json", simulatorFile(2));
    {
        FaultyFileSystem files;
        files.leaveAlone(program.terminals());
        // Device 1 gives one line (one write), then device 2's second piece is torn.
        files.failAt(Kind::Write, 3, true, ENOSPC, program.context->OutputFilePath);
        EXPECT_NE(program.run(), "");
    }
    ASSERT_EQ(entriesLeftIn(program.folder), 2);
    program.changeTerminal(0, [](auto& t) { t["faults"]["errorAfterFetches"] = -1; });
    EXPECT_EQ(program.run(), "");
    EXPECT_EQ(sortedLines(program.output()), sortedLines(whole));
    EXPECT_EQ(program.output().find('\0'), std::string::npos);
    EXPECT_EQ(sideFiles(program), "");
    EXPECT_EQ(entriesLeftIn(program.folder), 0);
}

// Two program folders share one output file. One dies with part of its lines written; the
// other runs; then the first finishes its lines after the other's, which stay, and no line is
// taken for another folder's line of the same text.
TEST_F(SharedFiles, AnotherFoldersLinesStayAndTheRestFollowsThem) {
    AppendTarget::setPieceSize(300);
    {
        FaultyFileSystem files;
        files.leaveAlone(program.terminals());
        files.failAt(Kind::Write, 2, false, ENOSPC, program.context->OutputFilePath);
        EXPECT_NE(program.run(), "");
    }
    ASSERT_EQ(entriesLeftIn(program.folder), 1);
    Program second{std::nullopt, ""};  // the same terminals' lines: the same texts
    second.context->OutputFilePath = program.context->OutputFilePath;
    ASSERT_EQ(second.run(), "");
    const std::string secondLines = reference.output().substr(6);
    EXPECT_EQ(program.run(), "");
    EXPECT_EQ(sortedLines(program.output()), sortedLines(whole + secondLines));
    EXPECT_EQ(sideFiles(program), "");
    EXPECT_EQ(program.exitStatus, 0);
}

// Payroll renames the output file while a run writes it: the lines of the devices after the
// rename go into the new file that the path names, not into the renamed one. (Windows refuses
// the rename of a file the run holds open: then every line is in the file at the path.)
TEST_F(SharedFiles, ARenamedOutputFileIsFollowedByItsPath) {
    struct RenamingUi : test::MessageLog {
        std::string path;
        int devices = 0;
        bool renamed = false;
        void processEvents() override {
            std::error_code ec;
            if (++devices == 2) std::filesystem::rename(path, path + ".alindi", ec);
            renamed = renamed || (devices == 2 && !ec);
        }
    } ui;
    ui.path = program.context->OutputFilePath;
    SimulatedDevice device(program.folder.file("SanalCihazlar.json"));
    runAttendanceTransfer(*program.context, device, ui, {});
    if (!ui.renamed) {
        EXPECT_EQ(program.output(), whole);
        return;
    }
    const std::string renamed = Program::readFile(ui.path + ".alindi");
    EXPECT_EQ(renamed.find("\r\n002,"), std::string::npos);
    EXPECT_EQ(program.output().substr(0, 4), "002,");
    EXPECT_EQ(sortedLines(renamed + program.output()), sortedLines(whole));
}

// The output path in Ayarlar.ini names one of the program's own files: no run writes into it.
TEST_F(SharedFiles, AnOutputPathNamingTheDeviceListIsRefused) {
    program.context->OutputFilePath = program.folder.file("Cihazlar.Dat");
    const std::string before = program.folder.read("Cihazlar.Dat");
    EXPECT_NE(program.run().find("kullanılamaz"), std::string::npos);
    EXPECT_EQ(program.folder.read("Cihazlar.Dat"), before);
    EXPECT_EQ(program.exitStatus, 1);
}

// A ticked row without a device number is refused with its name; the other devices go on.
TEST_F(SharedFiles, ARowWithoutADeviceNumberIsRefusedAlone) {
    MemTable& t = program.context->DataModul.CihazTable;
    ASSERT_TRUE(t.locate("CihazNo", 1));
    t.edit();
    t.setText("CihazNo", "");
    t.post();
    EXPECT_NE(program.run().find("CihazNo"), std::string::npos);
    EXPECT_EQ(program.output().find("000,"), std::string::npos);
    EXPECT_NE(program.output().find("002,"), std::string::npos);
}

class JournalTampered : public SharedFiles {
  protected:
    // Cut off after device 1's lines were spooled and part of them written.
    void cutOff() {
        AppendTarget::setPieceSize(300);
        FaultyFileSystem files;
        files.leaveAlone(program.terminals());
        files.failAt(Kind::Write, 2, true, ENOSPC, program.context->OutputFilePath);
        ASSERT_NE(program.run(), "");
        AppendTarget::setPieceSize(1 << 20);
        ASSERT_EQ(entriesLeftIn(program.folder), 1);
    }
    std::string fileIn(const std::string& extension) {
        for (const auto& e : std::filesystem::directory_iterator(program.folder.file("Yarim")))
            if (e.path().extension() == extension) return e.path().string();
        return {};
    }
};

// The entry deleted, its spool left: the spool is kept aside and said with its lines, and the
// run does not count as a full success.
TEST_F(JournalTampered, ASpoolWithoutItsEntryIsKeptAndSaid) {
    cutOff();
    const std::string spool = fileIn(".txt");
    std::filesystem::remove(fileIn(".yarim"));
    program.run();
    EXPECT_TRUE(std::filesystem::exists(spool + ".sahipsiz"));
    EXPECT_NE(program.messages.find("sahipsiz"), std::string::npos) << program.messages;
    EXPECT_EQ(program.exitStatus, 1);
}

// The whole journal folder deleted after a run was killed: said, and no full success.
TEST_F(JournalTampered, ADeletedJournalFolderIsSaid) {
    cutOff();
    std::filesystem::remove_all(program.folder.file("Yarim"));
    program.folder.write("Aktarim.log", utf8ToCp1254("=== Aktarım başladı 14.12.2026 23:59:00, "
                                                     "başlatan: pencere, çalışma: 1\r\n"));
    program.run();
    const std::string log = program.folder.read("Aktarim.log");
    EXPECT_NE(log.find(utf8ToCp1254("'Yarim' klasörü")), std::string::npos);
    EXPECT_EQ(program.exitStatus, 1);
}

// An entry's temporary that a killed write left (its writer is gone) goes at the next run.
TEST_F(JournalTampered, AKilledEntryWritesTemporaryIsRemoved) {
    const std::string temporary = "Yarim/Cihaz001-20261215-120000-1-1.yarim.yaziliyor-999999-3";
    program.folder.write(temporary, "KestrovaYarimAktarim=2\r\nDur");
    EXPECT_EQ(program.run(), "");
    EXPECT_FALSE(program.folder.exists(temporary));
}

// An entry copied from another program folder is not finished into this folder's files.
TEST_F(JournalTampered, AnotherFoldersEntryIsRefused) {
    cutOff();
    Program other{"", ""};
    std::filesystem::create_directories(other.folder.file("Yarim"));
    for (const auto& e : std::filesystem::directory_iterator(program.folder.file("Yarim")))
        std::filesystem::copy(e.path(), other.folder.file("Yarim") / e.path().filename());
    other.run();
    EXPECT_NE(other.messages.find("başka bir program klasörünün"), std::string::npos)
        << other.messages;
    // Only its own terminals' lines, once: none of the copied entry's.
    EXPECT_EQ(sortedLines(other.output()), sortedLines(whole.substr(6)));
    EXPECT_EQ(program.run(), "");
    EXPECT_EQ(sortedLines(program.output()), sortedLines(whole));
}

// A spool with a torn tail and a foreign line: every whole line of the device is placed, the
// missing ones are counted, and the run is no full success.
TEST_F(JournalTampered, ADamagedSpoolPlacesWhatCanBeVerified) {
    cutOff();
    const std::string spool = fileIn(".txt");
    std::string lines = program.folder.read(
        std::filesystem::path(spool).lexically_relative(program.folder.path()).string());
    const std::size_t cut = lines.rfind("\r\n", lines.size() - 3) + 2;
    lines = "yabanci satir\r\n" + lines.substr(0, cut) + "001,0001";
    std::filesystem::resize_file(spool, 0);
    program.folder.write(
        std::filesystem::path(spool).lexically_relative(program.folder.path()).string(), lines);
    program.run();
    EXPECT_NE(program.messages.find("1 satır bulunamadı"), std::string::npos) << program.messages;
    EXPECT_EQ(program.output().find("yabanci"), std::string::npos);
    EXPECT_EQ(program.exitStatus, 1);
    const auto out = sortedLines(program.output()), ref = sortedLines(whole);
    EXPECT_EQ(out.size() + 1, ref.size());
    EXPECT_TRUE(std::includes(ref.begin(), ref.end(), out.begin(), out.end()));
}

// The log cleared and filled again after a cut between the load and the spool: the recovery
// says the records are lost, never that none were taken, and the run is no full success.
TEST_F(JournalTampered, AClearedLogIsSaidAsLost) {
    program.folder.write("SanalCihazlar.json", simulatorFile(40));
    EXPECT_NE(program.run(), "");
    ASSERT_EQ(entriesLeftIn(program.folder), 1);
    program.changeTerminal(0, [](auto& t) {
        t["faults"]["errorAfterFetches"] = -1;
        t["readPointer"] = 0;
    });
    program.run();
    EXPECT_NE(program.messages.find("cihazdan silinmiş"), std::string::npos) << program.messages;
    EXPECT_EQ(program.exitStatus, 1);
}

// The operator corrected the terminal's connection after the cut: the recovery reaches it as
// the device list says now.
TEST_F(JournalTampered, TheRecoveryUsesTheListsConnectionNow) {
    program.folder.write("SanalCihazlar.json", simulatorFile(40));
    EXPECT_NE(program.run(), "");
    program.changeTerminal(0, [](auto& t) {
        t["faults"]["errorAfterFetches"] = -1;
        t["usb"] = false;
        t["serialPort"] = 5;
    });
    MemTable& table = program.context->DataModul.CihazTable;
    ASSERT_TRUE(table.locate("CihazNo", 1));
    table.edit();
    table.setInteger("BaglantiTipi", 2);
    table.setInteger("Port", 5);
    table.post();
    EXPECT_EQ(program.run(), "");
    EXPECT_EQ(entriesLeftIn(program.folder), 0);
    EXPECT_EQ(sortedLines(program.output()), sortedLines(whole));
}

}  // namespace
}  // namespace kestrova
