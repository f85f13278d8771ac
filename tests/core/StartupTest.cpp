#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <thread>

#include "FaultyFileSystem.h"
#include "NamedCase.h"
#include "ScriptedUi.h"
#include "TestFolder.h"
#include "data/TableFile.h"
#include "devices/DeviceList.h"
#include "personnel/PersonnelCommands.h"
#include "program/Startup.h"
#include "support/Error.h"
#include "support/Files.h"

namespace kestrova {
namespace {

using test::PrintTo;
using test::TestFolder;

const std::string kCihazHeader =
    "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIPAdres\tParola\tPort\tIsaret\tDurum\t"
    "Aciklama\tTransferDurumu\tComportNo\tGCTip\r\n";

TEST(Startup, FirstStartInAnEmptyFolderGoesThroughWithoutAMessage) {
    TestFolder folder;
    ProgramContext context(folder.path());
    EXPECT_EQ(runStartup(context), std::nullopt);
    EXPECT_EQ(folder.read("Ayarlar.ini"),
              "[Ayarlar]\r\nKayitDosyasi=" + folder.file("Hareketler.txt") + "\r\n");
    EXPECT_EQ(context.OutputFilePath, folder.file("Hareketler.txt"));
    EXPECT_EQ(context.DataModul.CihazTable.rowCount(), 0);
    EXPECT_TRUE(context.DataModul.CihazTable.isOpen());
    EXPECT_TRUE(context.DataModul.PersonelTable.isOpen());
    EXPECT_EQ(folder.read("Data/Personel.PDT"),
              "PersonelNo\tKartNo\tYetki\tSifre\tIzinDurum\tSecim\r\n");
    EXPECT_FALSE(folder.exists("Cihazlar.Dat"));
}

struct SettingCase {
    const char* name;
    std::string ini;
    std::string entry, exit;
    bool kayitSil;
};

class StartupSettings : public ::testing::TestWithParam<SettingCase> {};

TEST_P(StartupSettings, ReadsTheTexts) {
    const SettingCase& c = GetParam();
    TestFolder folder;
    folder.write("Ayarlar.ini", "[Ayarlar]\r\nKayitDosyasi=x.txt\r\n" + c.ini);
    ProgramContext context(folder.path());
    EXPECT_EQ(runStartup(context), std::nullopt);
    EXPECT_EQ(context.EntryText, c.entry);
    EXPECT_EQ(context.ExitText, c.exit);
    EXPECT_EQ(context.KayitSil, c.kayitSil);
}

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupSettings,
    ::testing::Values(SettingCase{"Defaults", "", "1", "0", true},
                      SettingCase{"TenCharactersGiveSeven",
                                  "GirisSTR=G\xDDR\xDD\xDE"
                                  "ABCDE\r\n",
                                  "GİRİŞAB", "0", true},
                      SettingCase{"PresentButEmpty", "GirisSTR=\r\nCikisSTR=\r\n", "", "", true},
                      SettingCase{"FlagZeroIsOff", "AktarimdanSonraSil=0\r\n", "1", "0", false},
                      SettingCase{"FlagSevenIsOn", "AktarimdanSonraSil=7\r\n", "1", "0", true},
                      SettingCase{"FlagNoNumberIsOn", "AktarimdanSonraSil=evet\r\n", "1", "0",
                                  true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Startup, EmptyOutputPathIsReplacedAndWrittenBack) {
    TestFolder folder;
    folder.write("Ayarlar.ini", "[Ayarlar]\r\nKayitDosyasi=\r\n");
    ProgramContext context(folder.path());
    runStartup(context);
    EXPECT_EQ(context.OutputFilePath, folder.file("Hareketler.txt"));
    EXPECT_EQ(context.Settings.readString("Ayarlar", "KayitDosyasi", ""),
              folder.file("Hareketler.txt"));
}

TEST(Startup, ARelativeOutputPathIsTakenAgainstTheProgramFolder) {
    TestFolder folder;
    folder.write("Ayarlar.ini", "[Ayarlar]\r\nKayitDosyasi=alt/../Hareketler.txt\r\n");
    ProgramContext context(folder.path());
    EXPECT_EQ(runStartup(context), std::nullopt);
    EXPECT_EQ(context.OutputFilePath, folder.file("Hareketler.txt"));
}

TEST(Startup, ClearsTheLastTransferAndLoadsBothTables) {
    TestFolder folder;
    folder.write("Cihazlar.Dat",
                 kCihazHeader + "1\tA\t1\t1\t\t\t\t1\t\tAktarım Tamamlandı\t100\t\t0\r\n");
    folder.write("Data/Personel.PDT", "PersonelNo\r\n15\r\n");
    ProgramContext context(folder.path());
    EXPECT_EQ(runStartup(context), std::nullopt);
    MemTable& cihazlar = context.DataModul.CihazTable;
    cihazlar.first();
    EXPECT_EQ(cihazlar.asText("Aciklama"), "");
    EXPECT_EQ(cihazlar.asInteger("TransferDurumu"), 0);
    EXPECT_FALSE(cihazlar.isEmpty("TransferDurumu"));
    EXPECT_EQ(context.DataModul.PersonelTable.rowCount(), 1);
}

TEST(Startup, BadDeviceFileStopsBeforeThePersonnelTable) {
    TestFolder folder;
    folder.write("Cihazlar.Dat", "CihazNo\tMakineNo\r\n1\tabc\r\n");
    ProgramContext context(folder.path());
    const auto error = runStartup(context);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->back(), '.');
    EXPECT_NE(error->find("MakineNo"), std::string::npos);
    EXPECT_TRUE(context.DataModul.CihazTable.isOpen());
    EXPECT_FALSE(context.DataModul.PersonelTable.isOpen());
    EXPECT_FALSE(folder.exists("Data"));
}

TEST(Startup, DeviceFileWithoutDataFolderCreatesItQuietly) {
    TestFolder folder;
    folder.write("Cihazlar.Dat", kCihazHeader);
    ProgramContext context(folder.path());
    EXPECT_EQ(runStartup(context), std::nullopt);
    EXPECT_TRUE(folder.exists("Data/Personel.PDT"));
}

TEST(Startup, DataFolderThatCannotBeCreated) {
    TestFolder folder;
    folder.write("Data", "a file in the way");
    ProgramContext context(folder.path());
    EXPECT_EQ(runStartup(context), "Data klasörü oluşturulamıyor.");
    EXPECT_TRUE(context.DataModul.PersonelTable.isOpen());
    EXPECT_EQ(context.DataModul.PersonelTable.rowCount(), 0);
}

TEST(Startup, SettingsFileThatCannotBeWrittenStopsBeforeTheTables) {
    TestFolder folder;
    folder.write("Ayarlar.ini/x", "a folder in the way of the settings file");
    ProgramContext context(folder.path());
    const auto error = runStartup(context);
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("Ayarlar dosyasına yazılamıyor"), std::string::npos);
    EXPECT_FALSE(context.DataModul.CihazTable.isOpen());
}

// A table file that exists but cannot be read (an I/O error, a lock) is never replaced by a
// save of the rows that could be loaded: the device list and the personnel list alike.
TEST(Startup, AnUnreadableTableFileIsNeverSavedOver) {
    for (const std::string file : {"Cihazlar.Dat", "Data/Personel.PDT"}) {
        TestFolder folder;
        const std::string devices = "CihazNo\tCihazAdi\r\n1\tBir\r\n2\tIki\r\n";
        const std::string persons = "PersonelNo\r\n15\r\n";
        folder.write("Cihazlar.Dat", devices);
        folder.write("Data/Personel.PDT", persons);
        auto unreadable = std::make_unique<test::FaultyFileSystem>();
        unreadable->failReadOf(folder.file(file));
        ProgramContext context(folder.path());
        test::ScriptedUi ui;
        const auto error = runStartup(context);
        unreadable.reset();
        ASSERT_TRUE(error.has_value());
        if (file == "Cihazlar.Dat") {
            startNewDevice(context);
            context.DataModul.CihazTable.setText("IPAdres", "10.0.0.1");
            EXPECT_THROW(saveDevice(context, ui), Error);
        } else {
            context.DataModul.PersonelTable.append();
            context.DataModul.PersonelTable.setInteger("PersonelNo", 7);
            EXPECT_THROW(savePersonnel(context, ui), Error);
        }
        EXPECT_EQ(folder.read("Cihazlar.Dat"), devices) << file;
        EXPECT_EQ(folder.read("Data/Personel.PDT"), persons) << file;
    }
}

// A table read only in part is not saved over until the operator was told and chose: the
// default answer keeps the file; "Evet" goes on with the rows that were read.
TEST(Startup, APartlyReadTableIsSavedOverOnlyAfterTheOperatorChose) {
    for (const bool goOn : {false, true}) {
        TestFolder folder;
        const std::string devices = "CihazNo\tMakineNo\r\n1\t1\r\n2\t2\r\n3\tabc\r\n4\t4\r\n";
        folder.write("Cihazlar.Dat", devices);
        ProgramContext context(folder.path());
        test::ScriptedUi ui;
        ASSERT_TRUE(runStartup(context).has_value());
        ui.answers = {goOn};
        askAboutIncompleteTables(context, ui);
        ASSERT_EQ(ui.questions.size(), 1u);
        EXPECT_NE(ui.questions[0].find("yalnızca 2 satırı yüklendi"), std::string::npos);
        EXPECT_NE(ui.questions[0].find(folder.file("Cihazlar.Dat.hatali")), std::string::npos);
        EXPECT_TRUE(ui.questions[0].ends_with("|Hayır"));
        startNewDevice(context);
        context.DataModul.CihazTable.setText("IPAdres", "10.0.0.1");
        if (goOn) {
            saveDevice(context, ui);
            EXPECT_NE(folder.read("Cihazlar.Dat"), devices);
        } else {
            EXPECT_THROW(saveDevice(context, ui), Error);
            EXPECT_EQ(folder.read("Cihazlar.Dat"), devices);
        }
    }
}

// What a start-up leaves: its message, both lists, what they may not be saved over, and every
// file of the folder with its bytes.
struct StartupResult {
    std::optional<std::string> error;
    std::string devices, persons, incomplete;
    std::map<std::string, std::string> files;
    bool operator==(const StartupResult&) const = default;
};

std::string textOf(MemTable& table) {
    return table.isOpen() ? TableFileText(table) : "(closed)";
}

StartupResult startUp(const std::map<std::string, std::string>& files, bool preload,
                      const std::string& unreadable = {}) {
    TestFolder folder;
    for (const auto& [name, bytes] : files) folder.write(name, bytes);
    auto faults = std::make_unique<test::FaultyFileSystem>();
    if (!unreadable.empty()) faults->failReadOf(folder.file(unreadable));
    ProgramContext context(folder.path());
    if (preload) startTablePreloads(context);
    StartupResult result;
    result.error = runStartup(context);
    faults.reset();
    EXPECT_FALSE(context.CihazPreload || context.PersonelPreload) << "let go by start-up";
    // The folder's path differs between the two runs: it is left out of what is compared.
    const auto relative = [&](std::string text) {
        for (std::size_t at; (at = text.find(folder.path())) != std::string::npos;)
            text.erase(at, folder.path().size());
        return text;
    };
    if (result.error) result.error = relative(*result.error);
    result.devices = textOf(context.DataModul.CihazTable);
    result.persons = textOf(context.DataModul.PersonelTable);
    result.incomplete = relative(context.DataModul.CihazTable.incompleteSource() + "|" +
                                 context.DataModul.PersonelTable.incompleteSource() + "|" +
                                 context.DataModul.PersonelTable.extraColumns());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder.path()))
        if (entry.is_regular_file())
            result.files[relative(entry.path().string())] =
                entry.path().filename() == "Ayarlar.ini" ? ""
                                                         : readWholeFile(entry.path().string());
    return result;
}

struct PreloadCase {
    const char* name;
    std::map<std::string, std::string> files;
    std::string unreadable = {};  // a file whose reading fails
};

class StartupWithPreloads : public ::testing::TestWithParam<PreloadCase> {};

// The lists read beside the building of the windows change nothing the operator sees: the same
// message, the same rows, the same files and kept copies as a start-up that reads them itself.
TEST_P(StartupWithPreloads, EndsAsAStartupWithout) {
    const PreloadCase& c = GetParam();
    const StartupResult with = startUp(c.files, true, c.unreadable);
    const StartupResult without = startUp(c.files, false, c.unreadable);
    EXPECT_EQ(with.error, without.error);
    EXPECT_EQ(with.devices, without.devices);
    EXPECT_EQ(with.persons, without.persons);
    EXPECT_EQ(with.incomplete, without.incomplete);
    EXPECT_EQ(with.files, without.files);
}

const std::string kDevices = kCihazHeader +
                             "1\tA\t1\t1\t\t\t\t1\t\tAktarım Tamamlandı\t100\t\t0\r\n" +
                             "2\tKapı\t2\t1\t10.0.0.2\t\t4370\t0\t\t\t\t\t1\r\n";
const std::string kPersons = "PersonelNo\tKartNo\tYetki\r\n15\t700\t3\r\n16\t\t0\r\n";

INSTANTIATE_TEST_SUITE_P(
    Startup, StartupWithPreloads,
    ::testing::Values(
        PreloadCase{"BothWhole", {{"Cihazlar.Dat", kDevices}, {"Data/Personel.PDT", kPersons}}},
        PreloadCase{"NoFiles", {}},
        PreloadCase{"PersonnelFileEmpty", {{"Cihazlar.Dat", kDevices}, {"Data/Personel.PDT", ""}}},
        PreloadCase{"PersonnelLineBroken",
                    {{"Cihazlar.Dat", kDevices},
                     {"Data/Personel.PDT", "PersonelNo\r\n15\r\nabc\r\n17\r\n"}}},
        PreloadCase{"DeviceLineBroken",
                    {{"Cihazlar.Dat", "CihazNo\tMakineNo\r\n1\t1\r\n2\tabc\r\n"},
                     {"Data/Personel.PDT", kPersons}}},
        PreloadCase{"PersonnelColumnTheTableLacks",
                    {{"Data/Personel.PDT", "PersonelNo\tEski\r\n15\tx\r\n"}}},
        PreloadCase{"PersonnelFileUnreadable",
                    {{"Cihazlar.Dat", kDevices}, {"Data/Personel.PDT", kPersons}},
                    "Data/Personel.PDT"},
        PreloadCase{"DeviceFileUnreadable",
                    {{"Cihazlar.Dat", kDevices}, {"Data/Personel.PDT", kPersons}},
                    "Cihazlar.Dat"}),
    [](const auto& info) { return std::string(info.param.name); });

// A list changed after it was read beside the windows is read again: start-up holds what the
// file holds when it takes the list (same size, so only the bytes tell them apart).
TEST(Startup, AListChangedAfterItsPreloadIsReadAgain) {
    TestFolder folder;
    folder.write("Cihazlar.Dat", kCihazHeader);
    folder.write("Data/Personel.PDT", "PersonelNo\r\n15\r\n");
    ProgramContext context(folder.path());
    startTablePreloads(context);
    // Most likely read by now; the outcome must be the same when it was not.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    folder.write("Data/Personel.PDT", "PersonelNo\r\n16\r\n");
    EXPECT_EQ(runStartup(context), std::nullopt);
    EXPECT_EQ(TableFileText(context.DataModul.PersonelTable),
              "PersonelNo\tKartNo\tYetki\tSifre\tIzinDurum\tSecim\r\n16\t\t\t\t\t\r\n");
}

}  // namespace
}  // namespace kestrova
