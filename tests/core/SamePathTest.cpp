// Paths compared as the file system names files: on Windows full paths with letter case folded
// as NTFS folds it (Turkish letters included, İ/i and ı/I apart), elsewhere byte for byte.
#include <gtest/gtest.h>

#include "NamedCase.h"
#include "TestFolder.h"
#include "support/Files.h"

namespace kestrova {
namespace {

using test::PrintTo;
using test::TestFolder;

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif

struct PathPair {
    const char* name;
    const char* a;
    const char* b;
    bool onWindows, elsewhere;
};

constexpr PathPair kPairs[] = {
    {"same", "Bordro/Hareketler.txt", "Bordro/Hareketler.txt", true, true},
    {"dot-dot", "Bordro/x/../Hareketler.txt", "Bordro/Hareketler.txt", true, true},
    {"trailing-separator", "Bordro/Şube/", "Bordro/Şube", true, true},
    {"other-name", "Bordro/Hareketler.txt", "Bordro/Hareketler2.txt", false, false},
    {"ascii-case", "Bordro/Hareketler.txt", "BORDRO/hareketler.TXT", true, false},
    {"s-cedilla", "Şube/Kayıt.txt", "şube/Kayıt.txt", true, false},
    {"g-breve", "Ğ/Değer.txt", "ğ/DEĞER.txt", true, false},
    {"o-u-c-umlaut", "Çıktı/Ölçüm.txt", "çıktı/ÖLÇÜM.txt", true, false},
    {"dotted-I-and-i", "İzmir.txt", "izmir.txt", false, false},
    {"dotted-I-and-I", "İzmir.txt", "Izmir.txt", false, false},
    {"dotless-i-and-I", "Iğdır.txt", "ığdır.txt", false, false},
    {"dotless-i-and-i", "ığdır.txt", "iğdir.txt", false, false},
    // Windows drops trailing dots and spaces of a name when it makes the full path.
    {"trailing-dot", "Hareketler.txt.", "Hareketler.txt", true, false},
};

class SamePathPairs : public testing::TestWithParam<PathPair> {};

TEST_P(SamePathPairs, ComparesAsTheFileSystemNamesFiles) {
    const PathPair& pair = GetParam();
    TestFolder folder;
    EXPECT_EQ(samePath(folder.file(pair.a), folder.file(pair.b)),
              kWindows ? pair.onWindows : pair.elsewhere);
}

INSTANTIATE_TEST_SUITE_P(Pairs, SamePathPairs, testing::ValuesIn(kPairs), [](const auto& info) {
    std::string name = info.param.name;
    for (char& c : name)
        if (c == '-') c = '_';
    return name;
});

// A relative path is taken against the current folder, as the system takes it.
TEST(SamePath, ARelativePathIsTakenAgainstTheCurrentFolder) {
    const std::string here = fromPath(std::filesystem::current_path());
    EXPECT_TRUE(samePath("Hareketler.txt", here + kPathSeparator + "Hareketler.txt"));
    EXPECT_FALSE(samePath("Hareketler.txt", here + kPathSeparator + "Diger.txt"));
}

TEST(SamePath, PathBelowGivesThePartUnderTheFolder) {
    TestFolder folder;
    const std::string sep(1, kPathSeparator);
    EXPECT_EQ(pathBelow(folder.file("Şube/Data/p.PDT"), folder.file("Şube")),
              "Data" + sep + "p.PDT");
    EXPECT_EQ(pathBelow(folder.file("Şube/Data/p.PDT"), folder.file("Şube/")),
              "Data" + sep + "p.PDT");
    EXPECT_EQ(pathBelow(folder.file("Şube"), folder.file("Şube")), std::nullopt);
    EXPECT_EQ(pathBelow(folder.file("Şubeler/x.txt"), folder.file("Şube")), std::nullopt);
    EXPECT_EQ(pathBelow(folder.file("ŞUBE/x.txt"), folder.file("şube")),
              kWindows ? std::optional<std::string>("x.txt") : std::nullopt);
    EXPECT_EQ(pathBelow(folder.file("İzmir/x.txt"), folder.file("izmir")), std::nullopt);
}

}  // namespace
}  // namespace kestrova
