// The add/edit dialog's proposals and checks: next free numbers, the password, and devices that
// share a number or an address.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "NamedCase.h"
#include "ScriptedUi.h"
#include "TestFolder.h"
#include "devices/DeviceEntryChecks.h"
#include "devices/DeviceList.h"
#include "support/Error.h"

namespace kestrova {
namespace {

using test::PrintTo;
using Number = std::optional<std::int32_t>;

// The top of the 32-bit range. Nothing above it fits a Number, so a list that holds it cannot
// simply be given the highest plus one.
constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();

// Writes the cell in both cases: nullopt empties it instead of leaving it alone, so a value the
// row already held cannot survive into the check. setEmpty takes a column index, hence the lookup
// by name.
void setNumber(MemTable& table, const char* column, Number value) {
    if (value)
        table.setInteger(column, *value);
    else
        table.setEmpty(table.fieldIndex(column));
}

struct NextCase {
    const char* name;
    std::vector<Number> stored;
    std::int32_t expected;
};

class NextFreeNumber : public ::testing::TestWithParam<NextCase> {};

TEST_P(NextFreeNumber, ProposesOneAboveTheHighest) {
    ProgramContext context("/nonexistent/");
    MemTable& table = context.DataModul.CihazTable;
    table.open();
    // The rows go in exactly as listed, unsorted and with empty cells, so the result cannot lean
    // on their order. An empty list leaves the table without rows.
    for (const Number& number : GetParam().stored) {
        table.append();
        setNumber(table, "MakineNo", number);
        table.setText("CihazAdi", "x");  // a row with an empty number is still stored
        table.post();
    }
    EXPECT_EQ(nextFreeNumber(table, "MakineNo"), GetParam().expected);
    // The same answer is expected with an insert pending. For 1, 2, 5 it stays 6; if the pending
    // 500 counted, it would be 501.
    table.append();  // the row being inserted does not count
    table.setInteger("MakineNo", 500);
    EXPECT_EQ(nextFreeNumber(table, "MakineNo"), GetParam().expected);
}

// 1, 2, 5 gives 6 although 3 and 4 are free. An empty cell is skipped, so 7, empty, 3 gives 8.
// With 0 and -4 the highest is 0, which gives 1. Once the largest number is taken there is nothing
// above it, so the lowest free positive number is proposed: with 1, 2 and 4 also taken, 3.
INSTANTIATE_TEST_SUITE_P(
    DeviceEntryChecks, NextFreeNumber,
    ::testing::Values(NextCase{"EmptyList", {}, 1}, NextCase{"GapsAreNotRefilled", {1, 2, 5}, 6},
                      NextCase{"UnsortedWithEmptyCells", {7, std::nullopt, 3}, 8},
                      NextCase{"OnlyZeroAndNegative", {0, -4}, 1},
                      NextCase{"LargestTakenGivesLowestFree", {1, 2, kLargest, 4}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceEntryChecks, PasswordIsDigitsWithin32Bits) {
    // An empty password is accepted, leading zeros do no harm, and 2147483647 is the last value
    // that fits.
    for (const char* valid : {"", "0", "007", "123456", "2147483647"})
        EXPECT_TRUE(isValidParola(valid)) << valid;
    // Signs and surrounding blanks are refused although common number parsers accept them.
    // 2147483648 is one too many and has as many digits as the largest valid value, so counting
    // digits would not be enough.
    for (const char* invalid : {"abc", "12a", " 12", "12 ", "-5", "+5", "2147483648", "9999999999"})
        EXPECT_FALSE(isValidParola(invalid)) << invalid;
}

// Stored: 1 Giriş (machine 1, Ethernet 10.0.0.1:5005), 2 Çıkış (machine 2, Ethernet
// 10.0.0.2:5005), 3 Ambar (machine 2, COM port with an old address left in its row), and a
// USB device without numbers.
struct DuplicateCase {
    const char* name;
    // Otherwise a row index from 0 in the order the rows are stored, so 1 is Çıkış.
    int editedRow;  // -1: a new device
    Number cihazNo, makineNo;
    // 1 is Ethernet, 2 a COM port and 3 USB, as in the stored rows.
    int tip;
    const char* ip;
    std::int32_t port;
    std::string question;  // without the closing "Yine de kaydedilsin mi?"; empty: none
};

class DuplicateQuestion : public ::testing::TestWithParam<DuplicateCase> {};

TEST_P(DuplicateQuestion, NamesTheOtherDevices) {
    ProgramContext context("/nonexistent/");
    MemTable& table = context.DataModul.CihazTable;
    table.open();
    struct Row {
        Number no;
        const char* name;
        Number machine;
        int tip;
        const char* ip;
        std::int32_t port;
    };
    // Sets every field that is compared, so an edited row takes all its values from the case and
    // keeps none of its old keys.
    const auto write = [&](const Row& r) {
        setNumber(table, "CihazNo", r.no);
        table.setText("CihazAdi", r.name);
        setNumber(table, "MakineNo", r.machine);
        table.setInteger("BaglantiTipi", r.tip);
        table.setText("IPAdres", r.ip);
        table.setInteger("Port", r.port);
    };
    // The order matters: editedRow counts in it, and the question names the first device that
    // shares a value.
    for (const Row& stored :
         {Row{1, "Giriş", 1, 1, "10.0.0.1", 5005}, Row{2, "Çıkış", 2, 1, "10.0.0.2", 5005},
          Row{3, "Ambar", 2, 2, "10.0.0.2", 5005},
          Row{std::nullopt, "Usb", std::nullopt, 3, "", 0}}) {
        table.append();
        write(stored);
        table.post();
    }
    const DuplicateCase& c = GetParam();
    // Stays empty for a new device, which has no earlier values, so everything it shares is asked
    // about.
    std::optional<DeviceKeys> before;
    if (c.editedRow < 0) {
        table.append();
    } else {
        table.moveTo(c.editedRow);
        table.edit();
        // Must be taken before write() replaces the cells. Taken later, it would hold the new
        // values and no change could be seen.
        before = currentDeviceKeys(table);
    }
    // The row is not posted: the question is worked out while it is still being inserted or
    // edited.
    write({c.cihazNo, "Yeni", c.makineNo, c.tip, c.ip, c.port});
    EXPECT_EQ(duplicateQuestion(table, before),
              c.question.empty() ? "" : c.question + "Yine de kaydedilsin mi?");
}

INSTANTIATE_TEST_SUITE_P(
    DeviceEntryChecks, DuplicateQuestion,
    ::testing::Values(
        DuplicateCase{"NoneShared", -1, 4, 3, 1, "10.0.0.3", 5005, ""},
        DuplicateCase{"SameNumber", -1, 1, 3, 1, "10.0.0.3", 5005,
                      "Cihaz No 1 'Giriş' (1) cihazında da kullanılıyor.\r"},
        DuplicateCase{"SameMachineTwice", -1, 4, 2, 3, "", 0,
                      "Makine No 2 'Çıkış' (2) ve 1 cihazda daha kullanılıyor.\r"},
        DuplicateCase{"SameAddressSpacesIgnored", -1, 4, 3, 1, " 10.0.0.2 ", 5005,
                      "IP adresi ve port 10.0.0.2:5005 'Çıkış' (2) cihazında da kullanılıyor.\r"},
        DuplicateCase{"SameIpOtherPort", -1, 4, 3, 1, "10.0.0.1", 5006, ""},
        DuplicateCase{"AddressCountsOnlyOverEthernet", -1, 4, 3, 2, "10.0.0.1", 5005, ""},
        DuplicateCase{"EmptyNumbersAreNotShared", -1, std::nullopt, std::nullopt, 3, "", 0, ""},
        DuplicateCase{"AllThree", -1, 1, 1, 1, "10.0.0.1", 5005,
                      "Cihaz No 1 'Giriş' (1) cihazında da kullanılıyor.\r"
                      "Makine No 1 'Giriş' (1) cihazında da kullanılıyor.\r"
                      "IP adresi ve port 10.0.0.1:5005 'Giriş' (1) cihazında da kullanılıyor.\r"},
        // An edited row is not compared with itself, and what it shared before was kept.
        DuplicateCase{"EditKeepsWhatWasShared", 1, 2, 2, 1, "10.0.0.2", 5005, ""},
        DuplicateCase{"EditAsksAboutWhatItChanged", 1, 3, 2, 1, "10.0.0.1", 5005,
                      "Cihaz No 3 'Ambar' (3) cihazında da kullanılıyor.\r"
                      "IP adresi ve port 10.0.0.1:5005 'Giriş' (1) cihazında da kullanılıyor.\r"}),
    [](const auto& info) { return std::string(info.param.name); });

// "Kaydet ve Kapat": a wrong password or "Hayır" to a duplicate leaves the row being edited and
// the file as it was; "Evet" saves the duplicate.
TEST(DeviceEntryChecks, SaveChecksBeforeItWrites) {
    test::TestFolder folder;
    ProgramContext context(folder.path());
    MemTable& table = context.DataModul.CihazTable;
    table.open();
    test::ScriptedUi ui;
    startNewDevice(context);
    table.setText("IPAdres", "10.0.0.1");
    // No answer is scripted, since the only device in the list shares nothing. The text saved here
    // is the reference for the refused save further down.
    EXPECT_TRUE(saveDevice(context, ui));
    const std::string saved = folder.read("Cihazlar.Dat");

    startNewDevice(context);
    // The proposals follow from the first device, which took number 1.
    EXPECT_EQ(table.asInteger("CihazNo"), 2);
    EXPECT_EQ(table.asText("CihazAdi"), "Cihaz2");
    EXPECT_EQ(table.asInteger("MakineNo"), 2);
    table.setText("IPAdres", "10.0.0.2");
    table.setText("Parola", "abc");
    try {
        saveDevice(context, ui);
        // Reached only if nothing was thrown; without it a password that got through would go
        // unnoticed here.
        ADD_FAILURE() << "a password of letters was saved";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), kParolaHatasi);
    }
    // The refusal leaves the insert open, so the steps below correct the same row instead of
    // starting another.
    EXPECT_EQ(table.state(), TableState::Insert);

    table.setText("Parola", "4321");
    table.setInteger("CihazNo", 1);
    // One answer for each of the next two saves: first no, then yes.
    ui.answers = {false, true};
    EXPECT_FALSE(saveDevice(context, ui));
    EXPECT_EQ(table.state(), TableState::Insert);
    EXPECT_EQ(folder.read("Cihazlar.Dat"), saved);
    EXPECT_TRUE(saveDevice(context, ui));
    EXPECT_EQ(table.rowCount(), 2);
    // The leading line break ties the match to the start of a row: the typed number 1, then the
    // proposed name and machine number 2.
    EXPECT_NE(folder.read("Cihazlar.Dat").find("\r\n1\tCihaz2\t2\t1\t10.0.0.2\t4321\t5005\t1\t"),
              std::string::npos);
    // Two questions in all, so neither the first save nor the refused password asked one. ASSERT
    // stops the test before an index past the end.
    ASSERT_EQ(ui.questions.size(), 2u);
    EXPECT_EQ(ui.questions[0],
              "UYARI|Cihaz No 1 'Cihaz1' (1) cihazında da kullanılıyor.\rYine de kaydedilsin "
              "mi?|Hayır");
}

TEST(DeviceEntryChecks, IpAddressIsFourNumbersUpTo255) {
    // Both ends of the range, 0 and 255, are allowed in each place.
    for (const char* ip : {"192.168.1.201", "0.0.0.0", "255.255.255.255"})
        EXPECT_TRUE(isValidIpAddress(ip)) << ip;
    // Blanks around the address are refused here, although the search for duplicates ignores them.
    for (const char* ip : {"192.168.1.300", "192.168.1", "192.168.1.1.1", "", "1..2.3", "a.b.c.d",
                           " 1.2.3.4", "1.2.3.4 ", "1234.1.1.1"})
        EXPECT_FALSE(isValidIpAddress(ip)) << ip;
}

}  // namespace
}  // namespace kestrova
