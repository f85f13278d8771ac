#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "FaultyFileSystem.h"
#include "NamedCase.h"
#include "ScriptedUi.h"
#include "TestFolder.h"
#include "data/DataUnit.h"
#include "data/TableFile.h"
#include "program/ProgramContext.h"
#include "support/Error.h"

namespace kestrova {
namespace {

using test::PrintTo;
using test::TestFolder;
using namespace std::string_literals;

const std::string kPersonelHeader = "PersonelNo\tKartNo\tYetki\tSifre\tIzinDurum\tSecim\r\n";
const std::string kCihazHeader =
    "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIPAdres\tParola\tPort\tIsaret\tDurum\t"
    "Aciklama\tTransferDurumu\tComportNo\tGCTip\r\n";

// Every row of a table as "RecId:cell|cell|..." with empty cells as "-".
std::vector<std::string> dump(MemTable& table) {
    std::vector<std::string> rows;
    for (table.first(); !table.eof(); table.next()) {
        std::string row = std::to_string(table.recId()) + ":";
        for (int c = 0; c < table.columnCount(); ++c) {
            if (c) row += "|";
            row += table.isEmpty(c) ? "-" : table.asText(c);
        }
        rows.push_back(row);
    }
    return rows;
}

struct LoadCase {
    const char* name;
    std::string file;
    std::vector<std::string> rows;  // expected personnel rows after the load
    bool fails;
};

class PersonelLoad : public ::testing::TestWithParam<LoadCase> {};

TEST_P(PersonelLoad, GivesTheRows) {
    const LoadCase& c = GetParam();
    TestFolder folder;
    folder.write("p.PDT", c.file);
    TDataModul data;
    MemTable& table = data.PersonelTable;
    table.open();
    table.append();
    table.setInteger("PersonelNo", 999);
    table.post();
    if (c.fails) {
        EXPECT_THROW(LoadTableFile(table, folder.file("p.PDT")), Error);
    } else {
        LoadTableFile(table, folder.file("p.PDT"));
    }
    EXPECT_EQ(dump(table), c.rows);
}

INSTANTIATE_TEST_SUITE_P(
    TableFile, PersonelLoad,
    ::testing::Values(
        LoadCase{"EmptyFileKeepsTheRows", "", {"1:999|-|-|-|-|-"}, false},
        LoadCase{"HeaderOnlyEmptiesTheTable", kPersonelHeader, {}, false},
        LoadCase{
            "SpecExampleRow", kPersonelHeader + "17\t\t0\t0\t1\t1\r\n", {"1:17|-|0|0|1|1"}, false},
        LoadCase{"OtherOrderAndLetterCase",
                 "secim\tPERSONELNO\tkartno\r\n1\t5\t7\r\n",
                 {"1:5|7|-|-|-|1"},
                 false},
        LoadCase{"RecIdIsReadOver",
                 "RecId\t" + kPersonelHeader + "77\t5\r\n88\t6\r\n",
                 {"1:5|-|-|-|-|-", "2:6|-|-|-|-|-"},
                 false},
        LoadCase{"UnknownColumnMapsToNothing",
                 "PersonelNo\tYok\tKartNo\tYetki\tSifre\tIzinDurum\tSecim\r\n5\t9\t7\r\n",
                 {"1:5|7|-|-|-|-"},
                 false},
        LoadCase{"MissingColumnStaysEmpty",
                 "PersonelNo\tKartNo\tYetki\tSifre\tIzinDurum\n3\t4\t0\t0\t1\n",
                 {"1:3|4|0|0|1|-"},
                 false},
        LoadCase{"TwiceTheSameColumnFails", "PersonelNo\tpersonelno\r\n3\t4\r\n", {}, true},
        LoadCase{"ByteOrderMarkFails", "\xEF\xBB\xBF" + kPersonelHeader + "3\r\n", {}, true},
        LoadCase{"NulFailsAndKeepsTheRowsBefore",
                 kPersonelHeader + "1\r\n2\r\n3\0"
                                   "4\r\n"s,
                 {"1:1|-|-|-|-|-", "2:2|-|-|-|-|-"},
                 true},
        LoadCase{"OneTrailingTabLoads", kPersonelHeader + "3\t4\t\r\n", {"1:3|4|-|-|-|-"}, false},
        LoadCase{"TwoTrailingTabsFailAndKeepEarlierRows",
                 kPersonelHeader + "1\t1\t1\t1\t1\t1\r\n2\t2\t2\t2\t2\t2\t\t\r\n3\r\n",
                 {"1:1|1|1|1|1|1"},
                 true},
        LoadCase{"EmptyLineGivesAnEmptyRow",
                 kPersonelHeader + "1\r\n\r\n2\r\n",
                 {"1:1|-|-|-|-|-", "2:-|-|-|-|-|-", "3:2|-|-|-|-|-"},
                 false},
        LoadCase{"LoneCrAndLfEndLines",
                 "PersonelNo\tKartNo\tYetki\tSifre\tIzinDurum\tSecim\r1\n2\r\n3\r\n",
                 {"1:1|-|-|-|-|-", "2:2|-|-|-|-|-", "3:3|-|-|-|-|-"},
                 false},
        LoadCase{"LeadingBlanksAndSignsAreNumbers",
                 "PersonelNo\tKartNo\r\n  -12\t+7\r\n",
                 {"1:-12|7|-|-|-|-"},
                 false},
        LoadCase{"NotANumberFails", "PersonelNo\r\n1\r\nabc\r\n2\r\n", {"1:1|-|-|-|-|-"}, true},
        LoadCase{"TrailingBlankIsNotANumber", "PersonelNo\r\n12 \r\n", {}, true},
        LoadCase{"Overflowing32BitsFails", "PersonelNo\r\n2147483648\r\n", {}, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TableFile, DeviceFileRulesOnWidthsAndSmallIntegers) {
    TestFolder folder;
    TDataModul data;
    MemTable& table = data.CihazTable;
    table.open();
    folder.write("Cihazlar.Dat", "CihazNo\tCihazAdi\r\n1\t" + std::string(35, 'a') + "\r\n");
    LoadTableFile(table, folder.file("Cihazlar.Dat"));
    table.first();
    EXPECT_EQ(table.asText("CihazAdi"), std::string(30, 'a'));

    folder.write("Cihazlar.Dat", "CihazNo\tBaglantiTipi\r\n1\t1\r\n2\t40000\r\n");
    try {
        LoadTableFile(table, folder.file("Cihazlar.Dat"));
        FAIL();
    } catch (const Error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find("40000"), std::string::npos);
        EXPECT_NE(text.find("BaglantiTipi"), std::string::npos);
        EXPECT_NE(text.find("dosyasının 3. satırı okunamadı"), std::string::npos) << text;
    }
    EXPECT_EQ(table.rowCount(), 1);
    EXPECT_EQ(table.controlsDisabled(), false);
}

// Card numbers keep the whole unsigned 32-bit range as decimal text; a negative number of an
// earlier version is read as its 32 bits; a number beyond the range is refused with its line.
TEST(TableFile, CardNumbersAreUnsigned32Bit) {
    TestFolder folder;
    TDataModul data;
    MemTable& table = data.PersonelTable;
    table.open();
    const std::string file = kPersonelHeader + "1\t4294967295\r\n2\t2147483648\r\n3\t-1\r\n";
    folder.write("Personel.PDT", file);
    LoadTableFile(table, folder.file("Personel.PDT"));
    EXPECT_EQ(dump(table),
              (std::vector<std::string>{"1:1|4294967295|-|-|-|-", "2:2|2147483648|-|-|-|-",
                                        "3:3|4294967295|-|-|-|-"}));
    SaveTableFile(table, folder.file("Personel.PDT"));
    EXPECT_EQ(folder.read("Personel.PDT"), kPersonelHeader +
                                               "1\t4294967295\t\t\t\t\r\n2\t2147483648\t\t\t\t\r\n"
                                               "3\t4294967295\t\t\t\t\r\n");
    folder.write("Personel.PDT", kPersonelHeader + "1\t4294967296\r\n");
    EXPECT_THROW(LoadTableFile(table, folder.file("Personel.PDT")), Error);
}

TEST(TableFile, FailedLoadKeepsTheOriginalBesideIt) {
    TestFolder folder;
    const std::string original = "CihazNo\tMakineNo\r\n1\t1\r\n2\tabc\r\n3\t3\r\n";
    folder.write("Cihazlar.Dat", original);
    TDataModul data;
    data.CihazTable.open();
    try {
        LoadTableFile(data.CihazTable, folder.file("Cihazlar.Dat"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(folder.file("Cihazlar.Dat.hatali")),
                  std::string::npos);
    }
    EXPECT_EQ(folder.read("Cihazlar.Dat.hatali"), original);
    // A second failure of the same file reuses the copy.
    EXPECT_THROW(LoadTableFile(data.CihazTable, folder.file("Cihazlar.Dat")), Error);
    EXPECT_FALSE(folder.exists("Cihazlar.Dat.hatali-2"));
    // The rows after the bad line are not in the table: no save replaces the file until the
    // operator chose to, and the error says that the change was not saved.
    try {
        SaveTableFile(data.CihazTable, folder.file("Cihazlar.Dat"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()).find("Değişiklik kaydedilemedi"), 0u) << e.what();
    }
    EXPECT_EQ(folder.read("Cihazlar.Dat"), original);
    data.CihazTable.setIncompleteSource({});  // the operator chose to go on with the rows read
    SaveTableFile(data.CihazTable, folder.file("Cihazlar.Dat"));
    EXPECT_EQ(folder.read("Cihazlar.Dat"), kCihazHeader + "1\t\t1\t\t\t\t\t\t\t\t\t\t\r\n");
    EXPECT_EQ(folder.read("Cihazlar.Dat.hatali"), original);
}

// A column that the table does not have is read over; the first save that drops its values
// keeps the original beside the file first, once, and says where.
TEST(TableFile, AnExtraColumnsValuesAreKeptAsideBeforeTheFirstSave) {
    TestFolder folder;
    const std::string original = "PersonelNo\tRenk\tKartNo\r\n5\tmavi\t7\r\n6\t\t8\r\n";
    folder.write("Data/Personel.PDT", original);
    ProgramContext context(folder.path());
    MemTable& table = context.DataModul.PersonelTable;
    LoadTableFile(table, folder.file("Data/Personel.PDT"));
    EXPECT_EQ(dump(table), (std::vector<std::string>{"1:5|7|-|-|-|-", "2:6|8|-|-|-|-"}));
    test::ScriptedUi ui;
    saveTableFile(table, folder.file("Data/Personel.PDT"), ui);
    EXPECT_EQ(folder.read("Data/Personel.PDT.ozgun"), original);
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_NE(ui.messages[0].find("'Renk' sütunu programda yok"), std::string::npos);
    EXPECT_NE(ui.messages[0].find(folder.file("Data/Personel.PDT.ozgun")), std::string::npos);
    saveTableFile(table, folder.file("Data/Personel.PDT"), ui);  // once only
    EXPECT_EQ(ui.messages.size(), 1u);
    EXPECT_FALSE(folder.exists("Data/Personel.PDT.ozgun-2"));

    // An extra column without any value loses nothing: no copy.
    folder.write("p.PDT", "PersonelNo\tRenk\r\n5\t\r\n");
    LoadTableFile(table, folder.file("p.PDT"));
    saveTableFile(table, folder.file("p.PDT"), ui);
    EXPECT_FALSE(folder.exists("p.PDT.ozgun"));
}

TEST(TableFile, MissingFileNamesTheFileAndLeavesTheTable) {
    TestFolder folder;
    TDataModul data;
    data.PersonelTable.open();
    try {
        LoadTableFile(data.PersonelTable, folder.file("yok.PDT"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("yok.PDT"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("açılamıyor"), std::string::npos);
    }
    EXPECT_TRUE(data.PersonelTable.isOpen());
}

TEST(TableFile, SaveWritesTheFormatToTheByteAndLoadsBack) {
    TestFolder folder;
    TDataModul data;
    MemTable& table = data.CihazTable;
    table.open();
    table.append();
    table.setInteger("CihazNo", 7);
    table.setText("CihazAdi", "Giriş Kapısı ");
    table.setInteger("MakineNo", -1);
    table.setInteger("BaglantiTipi", 1);
    table.setText("Parola", " 12");
    table.setInteger("GCTip", 0);
    table.post();
    table.append();
    table.setInteger("CihazNo", 8);
    table.post();
    SaveTableFile(table, folder.file("Cihazlar.Dat"));
    EXPECT_EQ(folder.read("Cihazlar.Dat"),
              kCihazHeader + "7\tGiri\xFE Kap\xFDs\xFD \t-1\t1\t\t 12\t\t\t\t\t\t\t0\r\n" +
                  "8\t\t\t\t\t\t\t\t\t\t\t\t\r\n");
    const auto before = dump(table);
    LoadTableFile(table, folder.file("Cihazlar.Dat"));
    EXPECT_EQ(dump(table), before);
}

TEST(TableFile, SaveCompletesARowBeingEditedAndKeepsTheCurrentRow) {
    TestFolder folder;
    TDataModul data;
    MemTable& table = data.PersonelTable;
    table.open();
    for (int i = 1; i <= 3; ++i) {
        table.append();
        table.setInteger("PersonelNo", i);
        table.post();
    }
    table.first();
    table.next();
    table.edit();
    table.setInteger("KartNo", 55);
    SaveTableFile(table, folder.file("p.PDT"));
    EXPECT_EQ(folder.read("p.PDT"),
              kPersonelHeader + "1\t\t\t\t\t\r\n2\t55\t\t\t\t\r\n3\t\t\t\t\t\r\n");
    EXPECT_EQ(table.asInteger("PersonelNo"), 2);
}

TEST(TableFile, AHugeBadValueIsQuotedShort) {
    TestFolder folder;
    folder.write("p.PDT", kPersonelHeader + std::string(100000, '7') + "x\r\n");
    TDataModul data;
    try {
        LoadTableFile(data.PersonelTable, folder.file("p.PDT"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_LT(std::string(e.what()).size(), 400u) << e.what();
        EXPECT_NE(std::string(e.what()).find("7777...' geçerli bir tamsayı değil"),
                  std::string::npos);
    }
}

TEST(TableFile, AReadOnlyFileIsNotReplaced) {
    TestFolder folder;
    folder.write("p.PDT", "old");
    std::filesystem::permissions(folder.file("p.PDT"), std::filesystem::perms::owner_read |
                                                           std::filesystem::perms::group_read);
    TDataModul data;
    data.PersonelTable.open();
    EXPECT_THROW(SaveTableFile(data.PersonelTable, folder.file("p.PDT")), Error);
    EXPECT_EQ(folder.read("p.PDT"), "old");
}

// A temporary that cannot be removed at one save is tried again at the next.
TEST(TableFile, TheTemporaryOfAKilledSaveIsRemovedByTheNextSave) {
    TestFolder folder;
    folder.write("p.PDT.yaziliyor-999999999-0", "half");  // no such process
    TDataModul data;
    data.PersonelTable.open();
    {
        test::FaultyFileSystem files;
        files.failAt(test::FaultyFileSystem::Kind::Remove, 1);
        SaveTableFile(data.PersonelTable, folder.file("p.PDT"));
    }
    EXPECT_TRUE(folder.exists("p.PDT.yaziliyor-999999999-0"));
    SaveTableFile(data.PersonelTable, folder.file("p.PDT"));
    EXPECT_FALSE(folder.exists("p.PDT.yaziliyor-999999999-0"));
    EXPECT_EQ(folder.read("p.PDT"), kPersonelHeader);
}

TEST(TableFile, ClosedTableWritesNothing) {
    TestFolder folder;
    folder.write("p.PDT", "old");
    TDataModul data;
    SaveTableFile(data.PersonelTable, folder.file("p.PDT"));
    EXPECT_EQ(folder.read("p.PDT"), "old");
}

TEST(TableFile, FailedSaveLeavesTheOldFileWhole) {
    TestFolder folder;
    TDataModul data;
    data.PersonelTable.open();
    const std::string target = folder.file("sub/p.PDT");  // folder missing
    try {
        SaveTableFile(data.PersonelTable, target);
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("oluşturulamıyor"), std::string::npos);
    }
}

// A table large enough to be written in two halves at once, with every length of number, signs,
// texts with Turkish letters and empty cells, and a row being edited in the second half: the file
// holds every row once, in table order, to the byte.
TEST(TableFile, ALargeTableIsWrittenInRowOrderToTheByte) {
    TestFolder folder;
    TDataModul data;
    MemTable& table = data.CihazTable;
    const std::vector<std::int32_t> numbers = {
        0,          1,          9,          10,       11,       99,        100,
        101,        999,        1000,       9999,     10000,    99999,     100000,
        999999,     1000000,    9999999,    10000000, 99999999, 100000000, 999999999,
        1000000000, 2147483647, -1,         -9,       -10,      -100,      -2147483647 - 1,
        10203040,   123456789,  2000000001, -90807060};
    constexpr int kRows = 50000;
    std::string expected = kCihazHeader;
    table.open();
    table.disableControls();
    for (int i = 0; i < kRows; ++i) {
        const std::int32_t n = numbers[static_cast<std::size_t>(i) % numbers.size()];
        table.append();
        table.setInteger("CihazNo", i);
        if (i % 3 != 0) table.setText("CihazAdi", "Kapı " + std::to_string(i));
        table.setInteger("MakineNo", n);
        table.setInteger("GCTip", static_cast<std::int16_t>(i % 7));
        table.post();
        expected += std::to_string(i) + "\t" + (i % 3 != 0 ? "Kap\xFD " + std::to_string(i) : "") +
                    "\t" + std::to_string(n) + "\t\t\t\t\t\t\t\t\t\t" + std::to_string(i % 7) +
                    "\r\n";
    }
    table.enableControls();
    // The last row is being edited when the save begins: its new value is what is written.
    table.edit();
    table.setInteger("MakineNo", 42);
    const std::string lastBefore = std::to_string(kRows - 1) + "\tKap\xFD " +
                                   std::to_string(kRows - 1) + "\t" +
                                   std::to_string(numbers[(kRows - 1) % numbers.size()]) + "\t";
    const std::size_t last = expected.rfind(lastBefore);
    ASSERT_NE(last, std::string::npos);
    expected.replace(
        last, lastBefore.size(),
        std::to_string(kRows - 1) + "\tKap\xFD " + std::to_string(kRows - 1) + "\t42\t");

    SaveTableFile(table, folder.file("Cihazlar.Dat"));
    EXPECT_TRUE(folder.read("Cihazlar.Dat") == expected);  // 1.7 MB: no dump of both on failure
    LoadTableFile(table, folder.file("Cihazlar.Dat"));
    EXPECT_EQ(table.rowCount(), kRows);
    EXPECT_TRUE(TableFileText(table) == expected);
}

// A personnel table large enough to be written a piece at a time.
void fillPersons(MemTable& table, int rows, int firstNumber) {
    table.open();
    table.disableControls();
    for (int i = 0; i < rows; ++i) {
        table.append();
        table.setInteger("PersonelNo", firstNumber + i);
        table.setInteger("KartNo", 700000 + i);
        table.post();
    }
    table.enableControls();
}

bool onlyTheTableFileIsThere(const TestFolder& folder) {
    int files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
        files += entry.path().filename() == "p.PDT" ? 1 : 100;
    return files == 1;
}

// A large save that fails at any write (whole or short) or at its flush leaves the old file
// whole and no temporary beside it; a power cut at any step leaves the old file or the new one,
// whole.
TEST(TableFile, ALargeSaveCutShortLeavesAWholeFile) {
    using Kind = test::FaultyFileSystem::Kind;
    TestFolder folder;
    TDataModul old, now;
    fillPersons(old.PersonelTable, 30000, 1);
    fillPersons(now.PersonelTable, 60000, 100000);
    SaveTableFile(old.PersonelTable, folder.file("p.PDT"));
    const std::string oldBytes = folder.read("p.PDT");
    const std::string newBytes = TableFileText(now.PersonelTable);

    struct Failure {
        Kind kind;
        int n;
        bool shortWrite;
    };
    for (const Failure f : {Failure{Kind::Write, 1, false}, Failure{Kind::Write, 3, true},
                            Failure{Kind::Write, 8, false}, Failure{Kind::Flush, 1, false}}) {
        test::FaultyFileSystem files;
        files.failAt(f.kind, f.n, f.shortWrite);
        EXPECT_THROW(SaveTableFile(now.PersonelTable, folder.file("p.PDT")), Error);
        EXPECT_TRUE(folder.read("p.PDT") == oldBytes) << f.n;
        EXPECT_TRUE(onlyTheTableFileIsThere(folder)) << f.n;
    }
    for (int n = 1;; ++n) {
        folder.write("p.PDT", oldBytes);
        test::FaultyFileSystem files;
        files.cutPowerAtStep(n);
        bool saved = true;
        try {
            SaveTableFile(now.PersonelTable, folder.file("p.PDT"));
        } catch (const Error&) {
            saved = false;
        }
        files.powerCut();
        const std::string after = folder.read("p.PDT");
        EXPECT_TRUE(after == (saved ? newBytes : oldBytes) || (!saved && after == newBytes)) << n;
        if (saved) break;  // the power went after the last step
    }
}

// Large saves on two threads at once share one background thread: whichever does not get it
// makes its pieces alone. Each file is its own table's, whole, every time.
TEST(TableFile, LargeTablesSavedAtOnceAreEachWhole) {
    TestFolder folder;
    TDataModul first, second;
    fillPersons(first.PersonelTable, 60000, 1);
    fillPersons(second.PersonelTable, 45000, 500000);
    const std::string firstBytes = TableFileText(first.PersonelTable);
    const std::string secondBytes = TableFileText(second.PersonelTable);
    bool firstWhole = true, secondWhole = true;
    const auto saveAgainAndAgain = [&](MemTable& table, const std::string& name,
                                       const std::string& bytes, bool& whole) {
        for (int round = 0; round < 6; ++round) {
            SaveTableFile(table, folder.file(name));
            whole = whole && folder.read(name) == bytes;
        }
    };
    std::thread other(
        [&] { saveAgainAndAgain(second.PersonelTable, "b.PDT", secondBytes, secondWhole); });
    saveAgainAndAgain(first.PersonelTable, "a.PDT", firstBytes, firstWhole);
    other.join();
    EXPECT_TRUE(firstWhole);
    EXPECT_TRUE(secondWhole);
}

TEST(TableFile, RecIdRenumbersAfterDeleteAndReload) {
    TestFolder folder;
    TDataModul data;
    MemTable& table = data.CihazTable;
    table.open();
    for (int i = 1; i <= 5; ++i) {
        table.append();
        table.setInteger("CihazNo", i);
        table.post();
    }
    table.locate("CihazNo", 3);
    table.deleteRow();
    table.append();
    table.setInteger("CihazNo", 6);
    table.post();
    EXPECT_EQ(table.recId(), 6);
    SaveTableFile(table, folder.file("Cihazlar.Dat"));
    LoadTableFile(table, folder.file("Cihazlar.Dat"));
    EXPECT_EQ(dump(table).back().substr(0, 2), "5:");
}

}  // namespace
}  // namespace kestrova
