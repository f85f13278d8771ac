// The transfer under injected faults: every write, flush, rename, removal, folder flush, folder
// creation, folder listing and lock of the file layer fails in turn (a write also after writing
// part of its bytes), the power goes at
// every one of them (what was not flushed is lost), and every fetch from a terminal breaks in
// turn; after each, one ordinary run. Then both files must hold every record of the terminals'
// logs exactly once, as whole lines, after the bytes they held before.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>

#include <nlohmann/json.hpp>

#include "FaultyFileSystem.h"
#include "NamedCase.h"
#include "TestFolder.h"
#include "TransferProgram.h"
#include "device/DeviceNames.h"
#include "device/SimulatedDevice.h"
#include "journal/AppendTarget.h"
#include "journal/Recovery.h"
#include "program/Startup.h"
#include "support/Clock.h"
#include "support/Error.h"
#include "support/Files.h"
#include "transfer/AttendanceTransfer.h"

namespace kestrova {
namespace {

using test::entriesLeftIn;
using test::expectSameRecords;
using test::FaultyFileSystem;
using test::MessageLog;
using test::PrintTo;
using test::Program;
using test::simulatorFile;
using test::sortedLines;
using test::TestFolder;
using Kind = FaultyFileSystem::Kind;

struct Start {
    const char* name;
    std::optional<std::string> output, backup;  // none: no such file before the first run
    int inHand = 1;                             // terminals read at once by the faulty runs
};

class CrashSweep : public ::testing::TestWithParam<Start> {
  protected:
    void SetUp() override {
        AppendTarget::setPieceSize(300);  // many writes per device
        Program reference(GetParam().output, GetParam().backup);
        files.leaveAlone(reference.terminals());
        files.noFaults();
        ASSERT_EQ(reference.run(), "");
        expectedOutput = reference.output();
        expectedBackup = reference.backup();
        ASSERT_GT(expectedOutput.size(), GetParam().output.value_or("").size() + 150 * 20);
    }
    void TearDown() override { AppendTarget::setPieceSize(1 << 20); }

    // The faulty run, with as many terminals in hand as the case says.
    std::string faultyRun(Program& program) {
        return program.run(program.inHand(GetParam().inHand));
    }

    std::unique_ptr<Program> newProgram() {
        files.noFaults();
        auto program = std::make_unique<Program>(GetParam().output, GetParam().backup);
        files.leaveAlone(program->terminals());
        return program;
    }

    // After the faulty run, an ordinary one leaves in both files the bytes they held before and
    // every record of the reference once, as whole lines (a device that broke off is finished by
    // the next run, after the devices that followed it).
    // A backup file that could not be made at all (or locked) lets that run go on without it
    // (said as its error): then the backup holds the other runs' records only, each once.
    void expectWhole(Program& program, const std::string& what, bool backupDropped = false) {
        files.noFaults();
        const std::string error = program.run();
        EXPECT_EQ(error, "") << what;
        const std::string said = what + "; the ordinary run said: " + program.messages;
        expectSameRecords(program.output(), expectedOutput, GetParam().output.value_or(""), said);
        if (backupDropped) {
            const auto backup = sortedLines(program.backup()), all = sortedLines(expectedBackup);
            EXPECT_TRUE(std::includes(all.begin(), all.end(), backup.begin(), backup.end()))
                << what;
        } else {
            expectSameRecords(program.backup(), expectedBackup, GetParam().backup.value_or(""),
                              what);
        }
        EXPECT_EQ(entriesLeftIn(program.folder), 0) << what;
    }

    FaultyFileSystem files;
    std::string expectedOutput, expectedBackup;
};

struct Fault {
    Kind kind;
    bool shortWrite;
    const char* name;
    std::int64_t atLeast = 2;  // operations of the kind in one run
};

TEST_P(CrashSweep, EveryFailingFileOperation) {
    const Fault faults[] = {{Kind::Write, false, "write"},
                            {Kind::Write, true, "short write"},
                            {Kind::Flush, false, "flush"},
                            {Kind::Rename, false, "rename"},
                            {Kind::Remove, false, "remove"},
                            {Kind::FolderFlush, false, "folder flush"},
                            {Kind::CreateFolder, false, "create folder", 1},  // the journal's
                            {Kind::List, false, "list"},
                            {Kind::Lock, false, "lock"}};
    for (const Fault& fault : faults) {
        std::int64_t n = 1;
        for (;; ++n) {
            const auto program = newProgram();
            files.failAt(fault.kind, n, fault.shortWrite);
            const std::string error = faultyRun(*program);
            if (files.counts()[fault.kind] < n) break;
            if (fault.kind == Kind::Write) {
                EXPECT_NE(error, "") << fault.name << " " << n;
            }
            // A backup file that cannot be made, or locked, is left out of the run.
            const bool backupDropped = (!GetParam().backup || fault.kind == Kind::Lock) &&
                                       error.find("Backup") != std::string::npos;
            expectWhole(*program, std::string(fault.name) + " " + std::to_string(n), backupDropped);
        }
        EXPECT_GT(n, fault.atLeast) << fault.name;
    }
}

// The sweeps above and below reach the journal's own files: the entry's write, rename and
// removal, the spool, and the flushes of their folder.
TEST_P(CrashSweep, ReachesTheJournalsOwnFiles) {
    const auto program = newProgram();
    files.resetCounts();
    ASSERT_EQ(program->run(), "");
    const std::string journal = program->folder.file("Yarim");
    const auto reached = [&](Kind kind, const std::string& ending) {
        for (const auto& [k, path] : files.operations())
            if (k == kind && path.compare(0, journal.size(), journal) == 0 &&
                path.size() >= ending.size() &&
                path.compare(path.size() - ending.size(), ending.size(), ending) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(reached(Kind::Write, ".txt"));  // the spool
    EXPECT_TRUE(reached(Kind::Flush, ".txt"));
    EXPECT_TRUE(reached(Kind::Remove, ".txt"));
    EXPECT_TRUE(reached(Kind::Rename, ".yarim"));
    EXPECT_TRUE(reached(Kind::Remove, ".yarim"));
    EXPECT_TRUE(reached(Kind::FolderFlush, "Yarim"));
}

// The power goes at every step of the file layer in turn: what was not flushed is lost (or, as
// NTFS commonly leaves it, zero-filled or partly kept), names whose folder was not flushed come
// back as they were (with Windows' names: only new files not yet flushed). Then the program
// starts again and makes one ordinary run.
TEST_P(CrashSweep, APowerCutAtEveryStep) {
    using Tail = FaultyFileSystem::Tail;
    struct Model {
        Tail tail;
        bool windowsNames;
        const char* name;
    };
    const Model models[] = {{Tail::Dropped, false, "unflushed tail dropped"},
                            {Tail::ZeroFilled, false, "unflushed tail zero-filled"},
                            {Tail::PartlyKept, false, "unflushed tail partly kept"},
                            {Tail::ZeroFilled, true, "Windows names, tail zero-filled"}};
    for (const Model& model : models) {
        files.setTailAtPowerCut(model.tail);
        files.setWindowsNames(model.windowsNames);
        std::int64_t n = 1;
        for (;; ++n) {
            const auto program = newProgram();
            files.cutPowerAtStep(n);
            const std::string faulty = faultyRun(*program);
            if (files.counts().steps < n) break;
            files.powerCut();
            program->restart();
            expectWhole(*program, "power cut at step " + std::to_string(n) + ", " + model.name +
                                      " (the cut run: " + faulty + ")");
        }
        EXPECT_GT(n, 20);
    }
    files.setTailAtPowerCut(Tail::Dropped);
    files.setWindowsNames(false);
}

TEST_P(CrashSweep, EveryBrokenFetch) {
    for (int fetches = 0; fetches < 92; fetches += 3) {
        Program program(GetParam().output, GetParam().backup);
        program.folder.write("SanalCihazlar.json", simulatorFile(fetches));
        files.leaveAlone(program.terminals());
        EXPECT_TRUE(faultyRun(program).ends_with("' (1) cihazı: Hat koptu")) << fetches;
        EXPECT_EQ(entriesLeftIn(program.folder), 1);
        program.folder.write("SanalCihazlar.json", [&] {
            auto doc = nlohmann::json::parse(program.folder.read("SanalCihazlar.json"));
            doc["terminals"][0]["faults"]["errorAfterFetches"] = -1;
            return doc.dump();
        }());
        expectWhole(program, "fetch " + std::to_string(fetches));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Transfer, CrashSweep,
    ::testing::Values(Start{"NoFiles", std::nullopt, std::nullopt}, Start{"EmptyFiles", "", ""},
                      Start{"FilesEndingWithABreak", "eski satır\r\n", "eski\r\n"},
                      Start{"FilesEndingWithoutABreak", "eski satır", "eski"}),
    [](const auto& info) { return std::string(info.param.name); });
// The same faults while both terminals are in hand at once (the fault falls on whichever
// thread reaches it).
INSTANTIATE_TEST_SUITE_P(TransferInHand, CrashSweep,
                         ::testing::Values(Start{"TwoAtOnce", "eski satır", "eski", 2}),
                         [](const auto& info) { return std::string(info.param.name); });

int entriesLeft(const Program& program) {
    return entriesLeftIn(program.folder);
}

// A run cut off while it wrote device 1's lines into the output file (after they were spooled):
// the output file ends in a torn line, the journal entry is Taken.
void cutOffWhileWriting(Program& program) {
    AppendTarget::setPieceSize(300);
    {
        FaultyFileSystem files;
        files.leaveAlone(program.terminals());
        // The output file's second piece, half of it (the backup file is written beside it).
        files.failAt(Kind::Write, 2, true, ENOSPC, program.context->OutputFilePath);
        EXPECT_NE(program.run(), "");
    }
    AppendTarget::setPieceSize(1 << 20);
    ASSERT_EQ(entriesLeft(program), 1);
}

class Recovery : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(reference.run(), "");
        whole = reference.output();
    }

    // The bytes of the files of `path` beside the output file whose names say "kurtarilan".
    static std::string unplacedBeside(const std::string& folder) {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().find("-kurtarilan-") != std::string::npos)
                all += Program::readFile(e.path().string());
        return all;
    }

    Program reference{"eski satır\r\n", ""};
    std::string whole;
    Program program{"eski satır\r\n", ""};
    MessageLog ui;
};

// The output file's torn line is the run's own: it is cut, the rest appended from the spool,
// without asking the terminal, whose log was cleared and filled again since.
TEST_F(Recovery, FinishesFromTheSpoolWithoutTheTerminal) {
    cutOffWhileWriting(program);
    {
        SimulatedDevice device(program.folder.file("SanalCihazlar.json"));
        ASSERT_TRUE(device.ConnectSerial(1, 0, 115200));
        device.ClearLogRecords(1);
    }
    EXPECT_EQ(program.run(), "");
    // Device 1's records came only from the spool; device 2 was transferred as usual.
    EXPECT_EQ(program.output(), whole);
    EXPECT_EQ(program.backup(), reference.backup());
    EXPECT_EQ(entriesLeft(program), 0);
}

// Whatever another program did to the output file after the cut, no byte of it is removed and no
// line goes in twice: the lines that cannot be placed go into a file of their own, named.
TEST_F(Recovery, NeverRemovesWhatItDidNotWrite) {
    struct Change {
        const char* what;
        std::function<std::string(const std::string&)> apply;
        bool sideFile;
    };
    // The side file is only for a file that lost bytes or whose own lines are not in order.
    const std::vector<Change> changes = {
        {"emptied by payroll", [](const std::string&) { return std::string(); }, true},
        {"appended to by another program",
         [](const std::string& before) { return before + "BASKA,PROGRAM\r\n"; }, false},
        {"replaced by payroll with other, longer content",
         [](const std::string&) { return std::string(900, 'x') + "\r\n"; }, true},
    };
    for (const Change& change : changes) {
        Program p{"eski satır\r\n", ""};
        cutOffWhileWriting(p);
        const std::string changed = change.apply(p.output());
        p.folder.write("Hareketler.txt", changed);
        MessageLog log;
        EXPECT_EQ(p.run(), "") << change.what;
        const std::string after = p.output();
        // What the other program left is there, byte for byte, before the new run's lines.
        EXPECT_EQ(after.substr(0, changed.size()), changed) << change.what;
        const std::string unplaced = unplacedBeside(p.folder.path());
        EXPECT_EQ(!unplaced.empty(), change.sideFile) << change.what;
        // Device 1's lines: each once, in the output file or in the file beside it.
        const std::size_t from = whole.find("\r\n") + 2;  // after the line from before
        const std::string device1 = whole.substr(from, whole.find("\r\n002,") + 2 - from);
        std::size_t start = 0;
        for (std::size_t end; (end = device1.find("\r\n", start)) != std::string::npos;
             start = end + 2) {
            const std::string line = device1.substr(start, end - start) + "\r\n";
            const auto count = [&](const std::string& text) {
                std::size_t n = 0;
                for (std::size_t at = text.find(line); at != std::string::npos;
                     at = text.find(line, at + 1))
                    ++n;
                return n;
            };
            EXPECT_EQ(count(after) + count(unplaced), 1u) << change.what << ": " << line;
        }
        EXPECT_EQ(p.backup(), reference.backup()) << change.what;
        EXPECT_EQ(entriesLeft(p), 0) << change.what;
    }
}

// The operator chose another output file after the cut: the old one is left alone, the lines it
// lacks go beside the new one and the report says so.
TEST_F(Recovery, AnotherOutputFileIsSaid) {
    cutOffWhileWriting(program);
    const std::string old = program.output();
    program.context->OutputFilePath = program.folder.file("Yeni.txt");
    SimulatedDevice device(program.folder.file("SanalCihazlar.json"));
    runAttendanceTransfer(*program.context, device, ui, {});
    EXPECT_EQ(program.folder.read("Hareketler.txt"), old);
    EXPECT_NE(ui.text.find("çıktı dosyası, aktarım kesildikten sonra değiştirilmiş"),
              std::string::npos)
        << ui.text;
    EXPECT_NE(ui.text.find("Yeni-kurtarilan-Cihaz001-"), std::string::npos) << ui.text;
}

// A full disk while the recovery appends: no torn line stays, the entry stays, and the next
// run completes the file.
TEST_F(Recovery, AFullDiskDuringTheRecoveryTearsNothing) {
    cutOffWhileWriting(program);
    {
        FaultyFileSystem files;
        files.leaveAlone(program.terminals());
        files.failAt(Kind::Write, 2, true);  // the run log's start line, the recovery's append
        // The run writes nothing new to a file whose earlier lines could not be placed.
        EXPECT_NE(program.run().find("dosyasına yazılamıyor: Diskte yer kalmadı"),
                  std::string::npos);
    }
    const std::string afterFailure = program.output();
    EXPECT_EQ(afterFailure.substr(afterFailure.size() - 2), "\r\n");
    EXPECT_EQ(afterFailure.find("002,"), std::string::npos);
    EXPECT_EQ(program.run(), "");
    EXPECT_EQ(program.output(), whole);
    EXPECT_EQ(entriesLeft(program), 0);
}

// A spool write that fails on a full disk leaves none of its bytes behind, so that they take no
// room from the devices after it; the entry stays and the next run reads the records again.
TEST_F(Recovery, AFailedSpoolWriteLeavesNoneOfItsBytes) {
    const auto isSpool = [](const std::string& path) {
        return path.find("Yarim") != std::string::npos && path.ends_with(".txt");
    };
    // Which write of a run is the first one into a spool.
    std::int64_t spoolWrite = 0;
    {
        Program probe{"eski satır\r\n", ""};
        FaultyFileSystem files;
        files.leaveAlone(probe.terminals());
        files.noFaults();
        files.resetCounts();
        ASSERT_EQ(probe.run(), "");
        std::int64_t writes = 0;
        for (const auto& [kind, path] : files.operations()) {
            if (kind != Kind::Write) continue;
            ++writes;
            if (isSpool(path)) {
                spoolWrite = writes;
                break;
            }
        }
    }
    ASSERT_GT(spoolWrite, 0);
    {
        FaultyFileSystem files;
        files.leaveAlone(program.terminals());
        files.failAt(Kind::Write, spoolWrite, true);  // half of its bytes reach the disk
        EXPECT_NE(program.run().find("Diskte yer kalmadı"), std::string::npos);
    }
    int spools = 0;
    for (const auto& e : std::filesystem::directory_iterator(program.folder.file("Yarim")))
        if (isSpool(e.path().string())) {
            ++spools;
            EXPECT_EQ(e.file_size(), 0u) << e.path();
        }
    EXPECT_EQ(spools, 1);
    EXPECT_EQ(entriesLeft(program), 1);
    EXPECT_EQ(program.run(), "");
    EXPECT_EQ(program.output(), whole);
    EXPECT_EQ(program.backup(), reference.backup());
    EXPECT_EQ(entriesLeft(program), 0);
}

// The earlier version's journal ("Aktarim.yarim", the run wrote straight into the files): the
// records are read again from the terminal, the lines there stay and the rest is appended.
TEST_F(Recovery, TheEarlierVersionsJournalIsFinishedAfterItsTerminalWasAway) {
    SimulatedDevice device(program.folder.file("SanalCihazlar.json"));
    ASSERT_TRUE(device.ConnectSerial(1, 0, 115200));
    std::int32_t count = 0;
    device.GetDeviceStatus(1, 8, count);
    program.folder.write(
        "Aktarim.yarim",
        "KestrovaYarimAktarim=1\r\nCihazAdi=Giriş\r\nCihazNo=1\r\nMakineNo=1\r\nBaglantiTipi=3\r\n"
        "IPAdres=\r\nPort=0\r\nBaudRate=115200\r\nPasswordValue=0\r\nGCTip=0\r\nGirisSTR=1\r\n"
        "CikisSTR=0\r\nTarihSuzgeci=0\r\nBaslangic=0\r\nBitis=70000\r\nButunKayitlar=0\r\n"
        "KayitSayisi=" +
            std::to_string(count) + "\r\nOkunmamisSayisi=" + std::to_string(count) +
            "\r\nKayitDosyasi=" + program.folder.file("Hareketler.txt") +
            "\r\nKayitDosyasiBoyu=" + std::to_string(std::string("eski satır\r\n").size()) +
            "\r\nYedekDosyasi=" + program.folder.file("Backup/" + Program::today() + ".txt") +
            "\r\nYedekDosyasiBoyu=0\r\nSon\r\n");
    device.SetReadMark(true);
    device.LoadLogRecords(1);
    device.Disconnect();
    const std::size_t cut = whole.find("\r\n", 500) + 5;  // a few lines and a torn one
    program.folder.write("Hareketler.txt", whole.substr(0, cut));
    // Converted while its terminal is away: the entry keeps the sizes the old journal knew.
    program.changeTerminal(0, [](auto& t) { t["reachable"] = false; });
    program.run();
    EXPECT_FALSE(program.folder.exists("Aktarim.yarim"));
    EXPECT_EQ(entriesLeft(program), 1);
    program.changeTerminal(0, [](auto& t) { t["reachable"] = true; });
    EXPECT_EQ(program.run(), "");
    EXPECT_EQ(sortedLines(program.output()), sortedLines(whole));
    EXPECT_EQ(program.output().substr(0, cut - 5), whole.substr(0, cut - 5));
    EXPECT_EQ(sortedLines(program.backup()), sortedLines(reference.backup()));
    EXPECT_EQ(entriesLeft(program), 0);
}

// A device whose recovery needs the terminal, which cannot be reached for several runs: its
// entry stays and its row says so, every other ticked device is transferred each time, and once
// it answers, its records come in once.
TEST_F(Recovery, AnUnreachableTerminalBlocksNoOtherDevice) {
    // A run cut off between the load and the spool: only the terminal still has the records.
    program.folder.write("SanalCihazlar.json", simulatorFile(40));
    EXPECT_TRUE(program.run().ends_with("' (1) cihazı: Hat koptu"));
    ASSERT_EQ(entriesLeft(program), 1);
    const auto reachable = [&](bool yes) {
        auto doc = nlohmann::json::parse(program.folder.read("SanalCihazlar.json"));
        doc["terminals"][0]["faults"]["errorAfterFetches"] = -1;
        doc["terminals"][0]["reachable"] = yes;
        program.folder.write("SanalCihazlar.json", doc.dump());
    };
    reachable(false);
    for (int run = 0; run < 2; ++run) {
        const std::string error = program.run();
        EXPECT_EQ(error, "") << error;
        EXPECT_EQ(entriesLeft(program), 1);
        MemTable& t = program.context->DataModul.CihazTable;
        ASSERT_TRUE(t.locate("CihazNo", 1));
        EXPECT_EQ(t.asText("Aciklama"), kYarimKalanAktarim);
        ASSERT_TRUE(t.locate("CihazNo", 2));
        EXPECT_EQ(t.asText("Aciklama"), kAktarimTamamlandi);
    }
    reachable(true);
    EXPECT_EQ(program.run(), "");
    EXPECT_EQ(entriesLeft(program), 0);
    // Every record once: the reference's lines, device 2's in the first of the runs.
    EXPECT_EQ(sortedLines(program.output()), sortedLines(whole));
}

// A taken entry whose spool is gone (removed by hand) blocks nothing: it is set aside and said.
TEST_F(Recovery, AnEntryWithoutItsSpoolIsSaidAndBlocksNothing) {
    cutOffWhileWriting(program);
    for (const auto& e : std::filesystem::directory_iterator(program.folder.file("Yarim")))
        if (e.path().extension() == ".txt") std::filesystem::remove(e.path());
    SimulatedDevice device(program.folder.file("SanalCihazlar.json"));
    runAttendanceTransfer(*program.context, device, ui, {});
    EXPECT_NE(ui.text.find("satır dosyası bozuk"), std::string::npos) << ui.text;
    EXPECT_NE(ui.text.find("satır bulunamadı"), std::string::npos) << ui.text;
    EXPECT_EQ(entriesLeft(program), 0);
    // The other device was transferred after it.
    EXPECT_NE(program.output().find("\r\n002,"), std::string::npos);
}

// A journal entry that cannot be read is kept aside, said, and stops nothing.
TEST_F(Recovery, ADamagedEntryIsKeptAside) {
    program.folder.write("Yarim/Cihaz001-20261215-120000-1-1.yarim",
                         "KestrovaYarimAktarim=2\r\nDur");
    SimulatedDevice device(program.folder.file("SanalCihazlar.json"));
    runAttendanceTransfer(*program.context, device, ui, {});
    EXPECT_EQ(program.output(), whole);
    EXPECT_TRUE(program.folder.exists("Yarim/Cihaz001-20261215-120000-1-1.yarim.bozuk"));
    EXPECT_NE(ui.text.find("bir kenara alındı"), std::string::npos) << ui.text;
}

}  // namespace
}  // namespace kestrova
