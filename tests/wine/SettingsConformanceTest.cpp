// Our Ayarlar.ini reader and writer against Windows' own profile-string functions on the same
// table of cases: they read the same values, and after the same writes both read alike.
#include <gtest/gtest.h>
#include <windows.h>

#include "../core/NamedCase.h"
#include "../core/TestFolder.h"
#include "program/SettingsFile.h"
#include "support/Cp1254.h"

namespace kestrova {
namespace {

using test::PrintTo;
using test::TestFolder;

// One read that both implementations perform. The row holds no expected value, because whatever
// Windows answers is the expectation. The name becomes part of the gtest test name, so it must be
// unique in the table and hold only letters and digits.
struct ReadCase {
    const char* name;
    std::string file;  // Windows-1254 bytes; "" = no file
    const char* section;
    const char* key;
};

// Asks Windows for a value in the shape readString gives it: names go in as Windows-1254 and the
// answer comes back as UTF-8. A missing file, section or key gives "yok", while a key that is
// present but empty gives an empty string.
std::string windowsRead(const std::string& path, const char* section, const char* key) {
    char buffer[1024];
    // The size counts the terminator, so a value longer than 1023 bytes would come back cut and
    // differ from ours.
    GetPrivateProfileStringA(utf8ToCp1254(section).c_str(), utf8ToCp1254(key).c_str(), "yok",
                             buffer, sizeof buffer, path.c_str());
    return cp1254ToUtf8(buffer);
}

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, AgreesWithWindows) {
    const ReadCase& c = GetParam();
    TestFolder folder;
    // With an empty table entry nothing is written, and the path then names a file that does not
    // exist. An existing file of zero length therefore cannot be expressed in this table.
    if (!c.file.empty()) folder.write("Ayarlar.ini", c.file);
    const std::string path = folder.file("Ayarlar.ini");
    EXPECT_EQ(SettingsFile(path).readString(c.section, c.key, "yok"),
              windowsRead(path, c.section, c.key));
}

// In TurkishLetters the bytes DE and FD are Ş and ı in Windows-1254, so the value is
// C:\Şube\Kayıt.txt. In Quotes, Windows drops the enclosing pair and keeps the spaces inside it;
// in EqualsInValue only the first equals sign separates, leaving a=b.
INSTANTIATE_TEST_SUITE_P(
    Settings, ProfileRead,
    ::testing::Values(
        ReadCase{"MissingFile", "", "Ayarlar", "GirisSTR"},
        ReadCase{"MissingSection", "[Baska]\r\nGirisSTR=G\r\n", "Ayarlar", "GirisSTR"},
        ReadCase{"MissingKey", "[Ayarlar]\r\nCikisSTR=C\r\n", "Ayarlar", "GirisSTR"},
        ReadCase{"EmptyValue", "[Ayarlar]\r\nGirisSTR=\r\n", "Ayarlar", "GirisSTR"},
        ReadCase{"SpacesAroundNamesAndValue", "[ Ayarlar ]\r\n  GirisSTR  =  G1  \r\n", "Ayarlar",
                 "GirisSTR"},
        ReadCase{"LetterCase", "[AYARLAR]\r\ngirisstr=G\r\n", "ayarlar", "GIRISSTR"},
        ReadCase{"Quotes", "[Ayarlar]\r\nGirisSTR=\"  G \"\r\n", "Ayarlar", "GirisSTR"},
        ReadCase{"TurkishLetters",
                 "[Ayarlar]\r\nKayitDosyasi=C:\\\xDE"
                 "ube\\Kay\xFDt.txt\r\n",
                 "Ayarlar", "KayitDosyasi"},
        ReadCase{"NoNumber", "[Ayarlar]\r\nAktarimdanSonraSil=evet\r\n", "Ayarlar",
                 "AktarimdanSonraSil"},
        ReadCase{"LfOnly", "[Ayarlar]\nGirisSTR=L\n", "Ayarlar", "GirisSTR"},
        ReadCase{"EqualsInValue", "[Ayarlar]\r\nK=a=b\r\n", "Ayarlar", "K"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ProfileWrite, BothReadTheSameAfterTheSameWrites) {
    const std::string before =
        "; yorum\r\n[Ayarlar]\r\nGirisSTR = G \r\nkayitdosyasi=eski\r\n\r\n[Diger]\r\nX=1\r\n";
    struct Write {
        const char *section, *key, *value;
    };
    // In order: replace a value whose section and key differ from the file's only in letter case,
    // add a key to an existing section, create a section, and change the last section of the file.
    const Write writes[] = {{"AYARLAR", "KayitDosyasi", "C:\\Şube\\Hareketler.txt"},
                            {"Ayarlar", "AktarimdanSonraSil", "0"},
                            {"Yeni", "Anahtar", "değer"},
                            {"Diger", "X", "2"}};
    TestFolder folder;
    folder.write("ours.ini", before);
    folder.write("windows.ini", before);
    const std::string ours = folder.file("ours.ini"), windows = folder.file("windows.ini");
    // Each write goes through a new SettingsFile, so a later write builds on what the earlier one
    // left in the file.
    for (const Write& w : writes) {
        SettingsFile(ours).writeString(w.section, w.key, w.value);
        WritePrivateProfileStringA(utf8ToCp1254(w.section).c_str(), utf8ToCp1254(w.key).c_str(),
                                   utf8ToCp1254(w.value).c_str(), windows.c_str());
    }
    // GirisSTR is never written above; it is here to show that the writes leave a neighbouring key
    // as it was.
    const char* keys[][2] = {{"Ayarlar", "KayitDosyasi"},
                             {"Ayarlar", "GirisSTR"},
                             {"Ayarlar", "AktarimdanSonraSil"},
                             {"Yeni", "Anahtar"},
                             {"Diger", "X"}};
    for (const auto& k : keys) {
        EXPECT_EQ(SettingsFile(ours).readString(k[0], k[1], "yok"),
                  windowsRead(windows, k[0], k[1]))
            << k[0] << "/" << k[1];
        // The first comparison could pass with a file that only our own reader understands. Here
        // Windows reads both files, so ours must also make sense to it.
        EXPECT_EQ(windowsRead(ours, k[0], k[1]), windowsRead(windows, k[0], k[1]))
            << "Windows reading our file: " << k[0] << "/" << k[1];
    }
}

}  // namespace
}  // namespace kestrova
