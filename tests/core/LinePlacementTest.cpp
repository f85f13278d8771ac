// Placing a cut-off transfer's lines into a file: only its own torn tail is ever cut, and lines
// that other writers appended stay where they are.
#include <gtest/gtest.h>

#include <span>

#include "TestFolder.h"
#include "journal/AppendTarget.h"
#include "journal/DeviceJournal.h"
#include "journal/LinePlacement.h"
#include "support/Error.h"

namespace kestrova {
namespace {

using test::TestFolder;

struct PlacementCase {
    const char* name;
    std::string before;  // the file as the transfer found it (sizeBefore = its size)
    std::string now;     // the file when the recovery runs
    bool breakBefore;
    std::string after;  // the file after the recovery
    std::int64_t alreadyThere, appended;
    bool tornLineCut, changedOutside;
    std::size_t unplaced;
};

// The case's name in test names and failures, not a dump of its bytes.
void PrintTo(const PlacementCase& c, std::ostream* out) {
    *out << c.name;
}

const std::vector<std::string_view> kLines = {"001,000015,1,2024/03/05,18:35:00,1281",
                                              "001,000016,1,2024/03/05,18:36:00,1"};
const std::string k1 = "001,000015,1,2024/03/05,18:35:00,1281";
const std::string k2 = "001,000016,1,2024/03/05,18:36:00,1";

class Placement : public ::testing::TestWithParam<PlacementCase> {};

void expectPlacement(const PlacementCase& c, std::span<const std::string_view> lines) {
    TestFolder folder;
    folder.write("Hareketler.txt", c.now);
    FilePlacement p;
    {
        AppendTarget file(folder.file("Hareketler.txt"), 0);
        p = placeLines(file, static_cast<std::int64_t>(c.before.size()), c.breakBefore, lines,
                       [](std::int64_t, bool, std::int64_t) {});
    }
    EXPECT_EQ(folder.read("Hareketler.txt"), c.after);
    EXPECT_EQ(p.alreadyThere, c.alreadyThere);
    EXPECT_EQ(p.appended, c.appended);
    EXPECT_EQ(p.tornLineCut, c.tornLineCut);
    EXPECT_EQ(p.changedOutside, c.changedOutside);
    EXPECT_EQ(p.unplaced.size(), c.unplaced);
}

TEST_P(Placement, CutsOnlyItsOwnTornLine) {
    expectPlacement(GetParam(), kLines);
}

// The same lines as the recovery has them, split from one spool's text, which go into the file
// as they lie there.
TEST_P(Placement, CutsOnlyItsOwnTornLineWithASpoolsLines) {
    const std::string spool = k1 + "\r\n" + k2 + "\r\n";
    expectPlacement(GetParam(), splitLines(spool));
}

INSTANTIATE_TEST_SUITE_P(
    Recovery, Placement,
    ::testing::Values(
        PlacementCase{"NothingWrittenYet", "eski\r\n", "eski\r\n", false,
                      "eski\r\n" + k1 + "\r\n" + k2 + "\r\n", 0, 2, false, false, 0},
        PlacementCase{"AllThere", "eski\r\n", "eski\r\n" + k1 + "\r\n" + k2 + "\r\n", false,
                      "eski\r\n" + k1 + "\r\n" + k2 + "\r\n", 2, 0, false, false, 0},
        // "...,12" of a line whose code is 1281 is a torn line, not a whole one.
        PlacementCase{"TornCodeIsCut", "", k1.substr(0, k1.size() - 2), false,
                      k1 + "\r\n" + k2 + "\r\n", 0, 2, true, false, 0},
        PlacementCase{"TornAfterAWholeLine", "", k1 + "\r\n001,0000", false,
                      k1 + "\r\n" + k2 + "\r\n", 1, 1, true, false, 0},
        PlacementCase{"BreakBeforeForm", "eski", "eski\r\n" + k1 + "\r", true,
                      "eski\r\n" + k1 + "\r\n" + k2, 1, 1, true, false, 0},
        // A power cut while appending: NTFS leaves the unwritten part as NUL bytes.
        PlacementCase{"ZeroFilledTailIsCut", "eski\r\n",
                      "eski\r\n" + k1 + "\r\n" + std::string(40, '\0'), false,
                      "eski\r\n" + k1 + "\r\n" + k2 + "\r\n", 1, 1, true, false, 0},
        PlacementCase{"TornThenZeroFilledIsCut", "", k1.substr(0, 9) + std::string(30, '\0'), false,
                      k1 + "\r\n" + k2 + "\r\n", 0, 2, true, false, 0},
        // Another program folder's run appended whole lines after the dead run's own lines.
        PlacementCase{"OthersWholeLinesStayAndTheRestFollows", "eski\r\n",
                      "eski\r\n" + k1 + "\r\nBASKA\r\n", false,
                      "eski\r\n" + k1 + "\r\nBASKA\r\n" + k2 + "\r\n", 1, 1, false, false, 0},
        PlacementCase{"OthersLinesInBreakBeforeForm", "eski", "eski\r\n" + k1 + "\r\nBASKA", true,
                      "eski\r\n" + k1 + "\r\nBASKA\r\n" + k2, 1, 1, false, false, 0},
        // Another program appended on the torn line itself: nothing of it is cut.
        PlacementCase{"ForeignBytesOnTheTornLineStay", "eski\r\n", "eski\r\n001,00BASKA\r\n", false,
                      "eski\r\n001,00BASKA\r\n" + k1 + "\r\n" + k2 + "\r\n", 0, 2, false, false, 0},
        // Shorter text now, holding one of the lines: only the other one goes aside.
        PlacementCase{"ShortenedKeepsOneLineAside", "eski satırlar, uzun\r\n", k1 + "\r\n", false,
                      k1 + "\r\n", 1, 0, false, true, 1},
        PlacementCase{"AllThereThenAnotherProgram", "eski\r\n",
                      "eski\r\n" + k1 + "\r\n" + k2 + "\r\nBASKA", false,
                      "eski\r\n" + k1 + "\r\n" + k2 + "\r\nBASKA", 2, 0, false, false, 0},
        PlacementCase{"Emptied", "eski\r\n" + k1 + "\r\n", "", false, "", 0, 0, false, true, 2},
        PlacementCase{"ReplacedByLongerText", "eski\r\n", "baska bir dosya, daha uzun\r\n", false,
                      "baska bir dosya, daha uzun\r\n", 0, 0, false, true, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kestrova
