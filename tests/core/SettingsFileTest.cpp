/*
 * Checks how settings are read from and written to an ini file on disk. A table of cases covers
 * reading: each puts raw bytes in a folder of its own and looks one key up with a fallback. The
 * later tests write through SettingsFile and mostly compare the whole file byte for byte, so line
 * breaks and untouched lines count too. The last group goes through a ProgramContext made on the
 * folder, whose Settings use the Ayarlar.ini there.
 */
#include <gtest/gtest.h>

#include "NamedCase.h"
#include "TestFolder.h"
#include "program/ProgramContext.h"
#include "program/SettingsFile.h"
#include "program/WindowPlace.h"
#include "support/Error.h"

namespace kestrova {
namespace {

using test::PrintTo;
using test::TestFolder;

struct ReadCase {
    const char* name;
    std::string file;  // "" = no file at all
    const char* section;
    const char* key;
    // UTF-8 text, whereas `file` holds code page 1254 bytes: the byte FD must come back as "ı" and
    // DE as "Ş".
    std::string expected;
};

class SettingsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(SettingsRead, FollowsTheProfileRules) {
    const ReadCase& c = GetParam();
    TestFolder folder;
    if (!c.file.empty()) folder.write("Ayarlar.ini", c.file);
    SettingsFile settings(folder.file("Ayarlar.ini"));
    // No case stores the fallback text, so getting it back proves that the key was not found. A
    // key that is present with nothing after "=" must give "" instead.
    EXPECT_EQ(settings.readString(c.section, c.key, "varsayılan"), c.expected);
}

// The last argument makes `name` part of the test's name, so a new case needs a unique one of
// letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    SettingsFile, SettingsRead,
    ::testing::Values(
        ReadCase{"MissingFile", "", "Ayarlar", "GirisSTR", "varsayılan"},
        ReadCase{"MissingSection", "[Baska]\r\nGirisSTR=G\r\n", "Ayarlar", "GirisSTR",
                 "varsayılan"},
        ReadCase{"MissingKey", "[Ayarlar]\r\nCikisSTR=C\r\n", "Ayarlar", "GirisSTR", "varsayılan"},
        ReadCase{"EmptyValueReadsEmpty", "[Ayarlar]\r\nGirisSTR=\r\n", "Ayarlar", "GirisSTR", ""},
        ReadCase{"LetterCaseAndSpaces", "[ ayarlar ]\r\n  girisstr  =  G1  \r\n", "AYARLAR",
                 "GirisSTR", "G1"},
        ReadCase{"QuotesAreRemoved", "[Ayarlar]\r\nGirisSTR=\"  G \"\r\n", "Ayarlar", "GirisSTR",
                 "  G "},
        ReadCase{"FirstOfTwoKeys", "[Ayarlar]\nGirisSTR=A\nGirisSTR=B\n", "Ayarlar", "GirisSTR",
                 "A"},
        ReadCase{"KeyInAnotherSectionDoesNotCount", "[Ayarlar]\r\nA=1\r\n[Diger]\r\nGirisSTR=X\r\n",
                 "Ayarlar", "GirisSTR", "varsayılan"},
        ReadCase{"TurkishLettersInCodePage1254",
                 "[Ayarlar]\r\nKayitDosyasi=C:\\Kay\xFDtlar\\\xDE"
                 "ube.txt\r\n",
                 "Ayarlar", "KayitDosyasi", "C:\\Kayıtlar\\Şube.txt"},
        ReadCase{"EqualsSignInValue", "[Ayarlar]\r\nK=a=b\r\n", "Ayarlar", "K", "a=b"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SettingsFile, WriteCreatesFileSectionAndKey) {
    TestFolder folder;
    SettingsFile settings(folder.file("Ayarlar.ini"));
    settings.writeString("Ayarlar", "KayitDosyasi", "C:\\Şube.txt");
    EXPECT_EQ(folder.read("Ayarlar.ini"), "[Ayarlar]\r\nKayitDosyasi=C:\\\xDEube.txt\r\n");
    settings.writeString("Ayarlar", "AktarimdanSonraSil", "0");
    // The second key joins the existing section at its end; the header is not written again.
    EXPECT_EQ(folder.read("Ayarlar.ini"),
              "[Ayarlar]\r\nKayitDosyasi=C:\\\xDEube.txt\r\nAktarimdanSonraSil=0\r\n");
}

TEST(SettingsFile, WriteReplacesOneKeyAndKeepsEveryOtherLine) {
    TestFolder folder;
    // Bare LF line ends, an indented key in lower case and no line break after the last line, each
    // of which a rewrite could easily disturb.
    const std::string before =
        "; yorum\n[Ayarlar]\nGirisSTR = G \n  kayitdosyasi=eski\n\n[Diger]\nX=1";
    folder.write("Ayarlar.ini", before);
    SettingsFile settings(folder.file("Ayarlar.ini"));
    settings.writeString("AYARLAR", "KayitDosyasi", "yeni");
    // Section and key match in any letter case. The changed line keeps the file's spelling of the
    // key but loses its indentation, and its LF stays.
    EXPECT_EQ(folder.read("Ayarlar.ini"),
              "; yorum\n[Ayarlar]\nGirisSTR = G \nkayitdosyasi=yeni\n\n[Diger]\nX=1");
    settings.writeString("Diger", "Y", "2");
    // "X=1" ended the file without a line break, so one must be added first, or the result would
    // be "X=1Y=2".
    EXPECT_EQ(folder.read("Ayarlar.ini"),
              "; yorum\n[Ayarlar]\nGirisSTR = G \nkayitdosyasi=yeni\n\n[Diger]\nX=1\r\nY=2\r\n");
    settings.writeString("Ayarlar", "CikisSTR", "C");
    EXPECT_EQ(settings.readString("Ayarlar", "CikisSTR", ""), "C");
    EXPECT_EQ(settings.readString("Diger", "X", ""), "1");
}

TEST(SettingsFile, KaydetSTRNeedsASectionAndAKey) {
    TestFolder folder;
    ProgramContext context(folder.path());
    KaydetSTR(context, "   ", "Anahtar", "x");
    KaydetSTR(context, "Ayarlar", " ", "x");
    // A section or key of spaces only is dropped before anything is written, so not even an empty
    // file appears.
    EXPECT_FALSE(folder.exists("Ayarlar.ini"));
    KaydetInt(context, "Ayarlar", "AktarimdanSonraSil", -7);
    EXPECT_EQ(context.Settings.readString("Ayarlar", "AktarimdanSonraSil", ""), "-7");
}

// The main window's place: kept beside the other settings, and an entry that is not a place (cut
// short, edited by hand, a size of nothing) is none.
TEST(SettingsFile, WindowPlaceRoundTripAndEntriesThatAreNone) {
    TestFolder folder;
    folder.write("Ayarlar.ini", "[Ayarlar]\r\nKayitDosyasi=C:\\H.txt\r\n");
    ProgramContext context(folder.path());
    EXPECT_EQ(readWindowPlace(context), std::nullopt);
    // The negative position must survive: -8 is a valid coordinate, unlike a size of 0.
    saveWindowPlace(context, {-8, 20, 640, 480, true});
    EXPECT_EQ(readWindowPlace(context), (WindowPlace{-8, 20, 640, 480, true}));
    EXPECT_EQ(folder.read("Ayarlar.ini"),
              "[Ayarlar]\r\nKayitDosyasi=C:\\H.txt\r\n[Pencere]\r\nAnaPencere=-8,20,640,480,1\r\n");
    // In order: too few numbers, a flag other than 0 or 1, a size of 0, text after the flag, no
    // numbers, nothing.
    for (const char* entry :
         {"10,20,640", "10,20,640,480,2", "10,20,0,480,0", "10,20,640,480,0x", "a,b,c,d,e", ""}) {
        folder.write("Ayarlar.ini", std::string("[Pencere]\r\nAnaPencere=") + entry + "\r\n");
        // The context is the same throughout, so this holds only if the file is read again on each
        // call; a remembered place would still be the one saved above.
        EXPECT_EQ(readWindowPlace(context), std::nullopt) << entry;
    }
}

TEST(SettingsFile, WriteFailureNamesTheSettingsFile) {
    TestFolder folder;
    // The folder "yok" is not created, so the file cannot be opened for writing.
    SettingsFile settings(folder.file("yok/Ayarlar.ini"));
    try {
        settings.writeString("Ayarlar", "K", "v");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Ayarlar dosyasına yazılamıyor"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find(folder.file("yok/Ayarlar.ini")), std::string::npos);
    }
}

}  // namespace
}  // namespace kestrova
