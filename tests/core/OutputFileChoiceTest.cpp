// The output file: never a file of the program, a file of another content only when the
// operator says so, and only a path that Ayarlar.ini can keep.
#include <gtest/gtest.h>

#include "NamedCase.h"
#include "ScriptedUi.h"
#include "TestFolder.h"
#include "program/OutputFileChoice.h"
#include "support/Files.h"
#include "support/NetworkPath.h"

namespace kestrova {
namespace {

using test::PrintTo;
using test::ScriptedUi;
using test::TestFolder;

struct PathCase {
    const char* name;
    const char* relative;  // in the program folder
    bool refused;
};

class OwnFiles : public ::testing::TestWithParam<PathCase> {};

// Asks for the reason alone, without changing any setting. A reason means the path is refused, no
// value means it may be used.
TEST_P(OwnFiles, AreRefusedAsTheOutputFile) {
    TestFolder folder;
    // Creates the Data folder, so that the paths into it and back out of it lead through a real
    // folder. The test writes none of the files it asks about: a name is refused even before its
    // file exists.
    folder.write("Data/.keep", "");
    ProgramContext context(folder.path());
    EXPECT_EQ(ownFileReason(context, context.path(GetParam().relative)).has_value(),
              GetParam().refused);
}

// Refusal goes by exact name in any letter case, by additions such as .hatali or .kilit, by a
// program's name, and by folder for Data, Backup and Yarim. The program folder itself is not
// closed: Hareketler.txt and a text file in a subfolder of its own are allowed.
INSTANTIATE_TEST_SUITE_P(
    OutputFile, OwnFiles,
    ::testing::Values(
        PathCase{"Settings", "Ayarlar.ini", true}, PathCase{"DeviceTable", "Cihazlar.Dat", true},
        PathCase{"DeviceTableInOtherCase", "cihazlar.dat", true},
        PathCase{"KeptCopyOfATable", "Cihazlar.Dat.hatali", true},
        PathCase{"RunJournal", "Aktarim.yarim", true}, PathCase{"RunLog", "Aktarim.log", true},
        PathCase{"RunLock", "Aktarim.kilit", true}, PathCase{"WindowLock", "Kestrova.kilit", true},
        PathCase{"SimulatorLock", "SanalCihazlar.json.kilit", true},
        PathCase{"TheProgram", "kestrova-aktar", true},
        PathCase{"AWindowsProgram", "kestrova.exe", true},
        PathCase{"PersonnelTable", "Data/Personel.PDT", true},
        PathCase{"UnderData", "Data/liste.txt", true},
        PathCase{"ThroughDotDot", "Data/../Ayarlar.ini", true},
        PathCase{"ABackupFile", "Backup/2026-12-15.txt", true},
        PathCase{"AJournalSpool", "Yarim/Cihaz001-20261215-120000-1-1.txt", true},
        PathCase{"TheDataFolderItself", "Data", true},
        PathCase{"TheDefaultOutput", "Hareketler.txt", false},
        PathCase{"AnotherTextFile", "Bordro/aralik.txt", false}),
    [](const auto& info) { return std::string(info.param.name); });

struct ContentCase {
    const char* name;
    std::string bytes;
    // True when the content must be confirmed by the operator, which shows as a reason being
    // returned.
    bool asked;
};

class OutputContent : public ::testing::TestWithParam<ContentCase> {};

TEST_P(OutputContent, OnlyAnotherContentIsAskedAbout) {
    TestFolder folder;
    folder.write("cikti.txt", GetParam().bytes);
    EXPECT_EQ(notAttendanceReason(folder.file("cikti.txt")).has_value(), GetParam().asked);
}

// An empty file and a torn last line after a whole one raise no question. The second attendance
// line has a four-digit first field, a negative number and a word in bytes that are not UTF-8, and
// still counts. The binary case gives its length of 9 because it contains NUL bytes, at which a
// plain literal would end; its literal is split after \x7F because the E that follows would be
// read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    OutputFile, OutputContent,
    ::testing::Values(
        ContentCase{"Empty", "", false},
        ContentCase{"AttendanceLines",
                    "007,001234,1,2024/03/05,08:07:00,1\r\n"
                    "1000,-00005,G\xDDR\xDD\xDE,2024/03/05,09:00:00,15\r\n",
                    false},
        ContentCase{"ATornLastLine", "007,001234,1,2024/03/05,08:07:00,1\r\n007,0012", false},
        ContentCase{"BinaryBytes",
                    std::string("\x7F"
                                "ELF\x02\x01\x01\0\0",
                                9),
                    true},
        ContentCase{"ATableFile", "CihazNo\tCihazAdi\r\n1\tKap\xFD\r\n", true},
        ContentCase{"LinesOfAnotherShape", "Sicil;Ad;Tarih\r\n15;Ali;05.03.2024\r\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

// The order of the members matters: context is built from the path of folder, so folder has to
// come first.
struct OutputFileChange : ::testing::Test {
    TestFolder folder;
    ProgramContext context{folder.path()};
    ScriptedUi ui;
    // Starts with the same path in memory and in Ayarlar.ini, so that unchanged() can tell when
    // either of them moves.
    OutputFileChange() {
        context.OutputFilePath = folder.file("Hareketler.txt");
        folder.write("Ayarlar.ini", "[Ayarlar]\r\nKayitDosyasi=" + context.OutputFilePath + "\r\n");
    }
    // A refused change must leave both places alone. If only one were kept, the choice would
    // differ between now and the next start.
    bool unchanged() {
        return context.OutputFilePath == folder.file("Hareketler.txt") &&
               folder.read("Ayarlar.ini").find("Hareketler.txt") != std::string::npos;
    }
};

TEST_F(OutputFileChange, AFileOfTheProgramIsRefusedWithTheReason) {
    // The file really exists here, so the check at the end can show that the refusal did not touch
    // its content.
    folder.write("Cihazlar.Dat", "CihazNo\r\n");
    EXPECT_FALSE(changeOutputFile(context, folder.file("Cihazlar.Dat"), ui));
    EXPECT_TRUE(unchanged());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("çıktı dosyası olamaz: programın cihaz listesi"),
              std::string::npos)
        << ui.messages[0];
    EXPECT_EQ(folder.read("Cihazlar.Dat"), "CihazNo\r\n");
}

// A path that Ayarlar.ini cannot hold would be lost at the next start: not used at all.
TEST_F(OutputFileChange, APathThatCannotBeSavedIsNotUsed) {
    // The folder exists and the extension is harmless, so only the character in the name can be
    // the reason.
    EXPECT_FALSE(changeOutputFile(context, folder.file("\xE6\x97\xA5.txt"), ui));  // 日
    EXPECT_TRUE(unchanged());
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("kaydedilemez"), std::string::npos);
    // The message also says which file stays in use.
    EXPECT_NE(ui.messages[0].find("yine '" + folder.file("Hareketler.txt") + "'"),
              std::string::npos)
        << ui.messages[0];
}

// A blank name, a program's extension anywhere and a folder that does not exist are refused
// when chosen, not at the next run.
TEST_F(OutputFileChange, ANameThatCannotBeAnOutputFileIsRefusedWhenChosen) {
    // This folder exists, so the names tried in it are refused for themselves; only the path under
    // yok fails for its folder.
    folder.write("baska/.keep", "");
    const std::string elsewhere = folder.file("baska");
    // Covers a blank name with and without a folder, extensions in either letter case, and a name
    // that ends in a dot and a blank, which Windows would drop.
    for (const std::string& path :
         {std::string("   "), elsewhere + "/   ", elsewhere + "/yeni.exe", elsewhere + "/Rapor.CMD",
          folder.file("yok/Hareketler.txt"), elsewhere + "/ad. "}) {
        SCOPED_TRACE(path);
        // Emptied for each path, so that the count below means one message for this path and not a
        // running total.
        ui.messages.clear();
        EXPECT_FALSE(changeOutputFile(context, path, ui));
        EXPECT_TRUE(unchanged());
        EXPECT_EQ(ui.messages.size(), 1u);
    }
    // The counterpart: an ordinary name in the same folder is accepted, although the file does not
    // exist yet.
    EXPECT_TRUE(changeOutputFile(context, elsewhere + "/yeni.txt", ui));
}

TEST_F(OutputFileChange, AnotherContentIsTakenOnlyAfterYes) {
    folder.write("bordro.csv", "Sicil;Ad\r\n");
    EXPECT_FALSE(changeOutputFile(context, folder.file("bordro.csv"), ui));  // no answer: Hayır
    EXPECT_TRUE(unchanged());
    ASSERT_EQ(ui.questions.size(), 1u);
    // The recorded question starts with its title and ends with the default button, so a careless
    // Enter keeps the old file.
    EXPECT_TRUE(ui.questions[0].starts_with("UYARI|"));
    EXPECT_TRUE(ui.questions[0].ends_with("|Hayır"));
    EXPECT_NE(ui.questions[0].find("'" + folder.file("bordro.csv") + "'"), std::string::npos);

    ui.answers = {true};
    EXPECT_TRUE(changeOutputFile(context, folder.file("bordro.csv"), ui));
    EXPECT_EQ(context.OutputFilePath, folder.file("bordro.csv"));
    EXPECT_TRUE(changeOutputFile(context, folder.file("bordro.csv"), ui));  // in use: not again
    // One question from the refusal and one from the yes. Choosing the file already in use added
    // none, although its content is still not attendance lines.
    EXPECT_EQ(ui.questions.size(), 2u);
    EXPECT_NE(folder.read("Ayarlar.ini").find("KayitDosyasi=" + folder.file("bordro.csv")),
              std::string::npos);
}

// A file chosen on a mapped drive is kept and shown as its share's path, which the scheduled
// run reaches from any session; the share's path of one of the program's own files is refused.
TEST_F(OutputFileChange, AFileOnAMappedDriveIsKeptAsItsSharePath) {
    const std::string mapped = folder.file("Z/Bordro");  // stands for Z:\Bordro
    const std::string share = folder.file("sunucu/Bordro");
    folder.write("Z/Bordro/.keep", "");  // the drive's folder is there, seen through the mapping
    // The lookup is shared by the whole process, so it is put back even when the test leaves
    // early. Declared after mapped and share, this object is destroyed before them, and the lookup
    // that refers to them is gone first.
    struct Restore {
        ~Restore() { setUniversalPathLookupForTests({}); }
    } restore;
    // Only paths below the mapped folder are translated: Z/Bordro/Hareketler.txt becomes
    // sunucu/Bordro/Hareketler.txt. For others nullopt means there is no share path.
    setUniversalPathLookupForTests([&](const std::string& path) -> std::optional<std::string> {
        if (path.rfind(mapped, 0) != 0) return std::nullopt;
        return share + path.substr(mapped.size());
    });
    const std::string sep(1, kPathSeparator);
    EXPECT_TRUE(changeOutputFile(context, mapped + sep + "Hareketler.txt", ui));
    // The share's folder is never created here, so the choice must not depend on finding it under
    // that path.
    EXPECT_EQ(context.OutputFilePath, share + sep + "Hareketler.txt");
    EXPECT_NE(folder.read("Ayarlar.ini").find("KayitDosyasi=" + share + sep + "Hareketler.txt"),
              std::string::npos);

    // Now each path leads to Ayarlar.ini. Baska.txt looks harmless as typed, so the refusal can
    // come only from checking the translated path.
    setUniversalPathLookupForTests([&](const std::string&) -> std::optional<std::string> {
        return folder.file("Ayarlar.ini");
    });
    EXPECT_FALSE(changeOutputFile(context, mapped + sep + "Baska.txt", ui));
    // The share path from the first choice stays in use after the refusal.
    EXPECT_EQ(context.OutputFilePath, share + sep + "Hareketler.txt");
}

}  // namespace
}  // namespace kestrova
