// Paths on network drives against Windows' own functions: a drive letter of this session only (a
// network drive, or none at all) is found and said on the settings page, and WNetGetUniversalName
// is called for a chosen path. wine_tests.sh (step share) maps Y: as a network drive of Wine's
// (HKLM\Software\Wine\Drives) onto the folder that \\sunucu\bordro also reaches.
//
// What Wine cannot show: its WNetGetUniversalName has no network provider and gives a network
// drive's path back as it is, where Windows gives \\server\share\...; the replacement of the
// path by what the call gives is checked natively (OutputFileChoiceTest) with a stand-in lookup.
#include <gtest/gtest.h>
#include <windows.h>

#include "program/OutputFileChoice.h"
#include "support/Files.h"
#include "support/NetworkPath.h"

namespace kestrova {
namespace {

TEST(NetworkPath, DriveLettersOfThisSessionOnlyAreFound) {
    ASSERT_EQ(GetDriveTypeW(L"Y:\\"), static_cast<UINT>(DRIVE_REMOTE))
        << "the step maps Y: as a network drive";
    ASSERT_EQ(GetDriveTypeW(L"R:\\"), static_cast<UINT>(DRIVE_NO_ROOT_DIR)) << "R: must not exist";
    EXPECT_EQ(sessionOnlyDriveOf("Y:\\Bordro\\Hareketler.txt"), "Y:");
    EXPECT_EQ(sessionOnlyDriveOf("y:\\Bordro\\Hareketler.txt"), "Y:");
    EXPECT_EQ(sessionOnlyDriveOf("R:\\Hareketler.txt"), "R:");
    EXPECT_EQ(sessionOnlyDriveOf("C:\\Kestrova\\Hareketler.txt"), std::nullopt);
    EXPECT_EQ(sessionOnlyDriveOf("\\\\sunucu\\bordro\\Hareketler.txt"), std::nullopt);

    const auto note = scheduledRunReachNote("Y:\\Bordro\\Hareketler.txt");
    ASSERT_TRUE(note.has_value());
    EXPECT_NE(note->find("Y: sürücüsünde"), std::string::npos) << *note;
    EXPECT_NE(note->find("Değiştir"), std::string::npos) << *note;
    EXPECT_FALSE(scheduledRunReachNote("\\\\sunucu\\bordro\\Hareketler.txt").has_value());
    EXPECT_FALSE(scheduledRunReachNote("C:\\Kestrova\\Hareketler.txt").has_value());
}

// A UNC path stays one when it is made absolute (the standard library of this compiler would
// take it for a path below the current drive's root), and is compared as Windows compares it.
TEST(NetworkPath, AUncPathStaysAbsolute) {
    EXPECT_EQ(absolutePath("\\\\sunucu\\bordro\\Eski\\..\\Hareketler.txt", "C:\\Kestrova"),
              "\\\\sunucu\\bordro\\Hareketler.txt");
    EXPECT_EQ(absolutePath("//sunucu/bordro/Hareketler.txt", "C:\\Kestrova"),
              "\\\\sunucu\\bordro\\Hareketler.txt");
    EXPECT_TRUE(samePath("\\\\SUNUCU\\Bordro\\ŞUBE.txt", "\\\\sunucu\\bordro\\şube.txt"));
    EXPECT_FALSE(
        samePath("\\\\sunucu\\bordro\\Hareketler.txt", "C:\\sunucu\\bordro\\Hareketler.txt"));
}

TEST(NetworkPath, TheUniversalNameIsAskedForAndLocalPathsStay) {
    // A local drive and a UNC path are not on a mapped drive: as they are.
    EXPECT_EQ(universalPath("C:\\Kestrova\\Hareketler.txt"), "C:\\Kestrova\\Hareketler.txt");
    EXPECT_EQ(universalPath("\\\\sunucu\\bordro\\Hareketler.txt"),
              "\\\\sunucu\\bordro\\Hareketler.txt");
    // A network drive: what the system gives names the same file (Wine: the path itself).
    const std::string mapped = universalPath("Y:\\Hareketler.txt");
    EXPECT_TRUE(mapped == "Y:\\Hareketler.txt" || mapped.rfind("\\\\", 0) == 0) << mapped;
    // A long path takes the call's second round with a larger buffer.
    const std::string longPath = "Y:\\" + std::string(600, 'k') + "\\" + std::string(600, 'l');
    const std::string longMapped = universalPath(longPath);
    EXPECT_TRUE(longMapped == longPath || longMapped.rfind("\\\\", 0) == 0) << longMapped.size();
}

}  // namespace
}  // namespace kestrova
