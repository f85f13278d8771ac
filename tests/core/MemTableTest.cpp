/*
 * Checks the in-memory table through the device table of a TDataModul: row numbers, cell rules,
 * moving, editing and observers. Each test gets a fresh, opened table from the fixture, fills it
 * with addDevice() and reads it back with numbers(). A row is written between append() or edit()
 * and post(), while cancel() drops the change. Moving also ends such a change, so the order of
 * calls decides what is stored. Failures are expected as Error.
 */
#include <gtest/gtest.h>

#include "data/DataUnit.h"
#include "support/Error.h"

namespace kestrova {
namespace {

class MemTableTest : public ::testing::Test {
  protected:
    void SetUp() override { table().open(); }
    MemTable& table() { return data.CihazTable; }

    void addDevice(int number) {
        table().append();
        table().setInteger("CihazNo", number);
        table().post();
    }
    // Walks the whole table, so it moves the current row and leaves it at the end. As a move posts
    // a changed row, a pending change must be posted or cancelled first if it is not meant to be
    // part of the result.
    std::vector<int> numbers() {
        std::vector<int> out;
        for (table().first(); !table().eof(); table().next())
            out.push_back(table().asInteger("CihazNo"));
        return out;
    }

    TDataModul data;
};

// Counts the notifications; the row passed to rowChanged is ignored.
struct CountingObserver : TableObserver {
    int resets = 0, rowChanges = 0;
    void tableReset() override { ++resets; }
    void rowChanged(int) override { ++rowChanges; }
};

TEST_F(MemTableTest, RecIdCountsFromOpeningAndIsNeverReused) {
    for (int i = 1; i <= 5; ++i) addDevice(i);
    table().first();
    table().next();
    table().next();
    // Two steps from the first of five rows is the third, whose number is 3.
    EXPECT_EQ(table().recId(), 3);
    table().deleteRow();
    addDevice(6);
    // 6, not the freed 3, and not 5 from counting the four rows left.
    EXPECT_EQ(table().recId(), 6);
    // A dropped insert still used its number.
    table().append();
    EXPECT_EQ(table().recId(), 7);
    table().cancel();
    addDevice(8);
    EXPECT_EQ(table().recId(), 8);
    // Reopening starts the numbers again, so a RecId means something only until the table is
    // closed.
    table().close();
    table().open();
    addDevice(1);
    EXPECT_EQ(table().recId(), 1);
}

TEST_F(MemTableTest, EmptyCellsReadAsZeroAndEmptyText) {
    table().append();
    EXPECT_EQ(table().asInteger("GCTip"), 0);
    EXPECT_EQ(table().asText("CihazAdi"), "");
    EXPECT_TRUE(table().isEmpty("GCTip"));
}

TEST_F(MemTableTest, ColumnsAreFoundWhateverTheirLetterCase) {
    // The spellings differ only in case, and both must lead to the same column.
    EXPECT_EQ(table().fieldIndex("ComPortNo"), table().fieldIndex("ComportNo"));
    EXPECT_EQ(table().fieldIndex("Makineno"), table().fieldIndex("MakineNo"));
    EXPECT_EQ(table().fieldIndex("RecID"), MemTable::kRecIdColumn);
    try {
        table().fieldIndex("Yok");
        FAIL();
    } catch (const Error& e) {
        // The message quotes the name that was not found.
        EXPECT_NE(std::string(e.what()).find("'Yok'"), std::string::npos);
    }
}

TEST_F(MemTableTest, CancelRestoresAnEditAndDropsAnInsert) {
    addDevice(1);
    table().edit();
    table().setInteger("CihazNo", 9);
    table().cancel();
    EXPECT_EQ(numbers(), std::vector<int>{1});
    table().append();
    table().setInteger("CihazNo", 2);
    table().cancel();
    EXPECT_EQ(numbers(), std::vector<int>{1});
}

TEST_F(MemTableTest, AMovePostsAChangedRowAndDropsAnUnchangedNewOne) {
    addDevice(1);
    table().append();  // unchanged: dropped by the move
    table().first();
    EXPECT_EQ(table().rowCount(), 1);
    table().append();
    table().setInteger("CihazNo", 2);
    table().first();  // changed: posted by the move
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
    table().first();
    table().edit();
    table().setInteger("CihazNo", 5);
    // The search is a move too: it posts the pending 5 over the 1 before it goes to the row with
    // 2.
    EXPECT_TRUE(table().locate("CihazNo", 2));
    EXPECT_EQ(numbers(), (std::vector<int>{5, 2}));
}

TEST_F(MemTableTest, EditOnAnEmptyTableInsertsANewRow) {
    table().edit();
    EXPECT_EQ(table().state(), TableState::Insert);
    table().setInteger("CihazNo", 4);
    table().post();
    EXPECT_EQ(numbers(), std::vector<int>{4});
}

TEST_F(MemTableTest, DeleteRefusesAnEmptyTableAndDropsAnInsertedRow) {
    EXPECT_THROW(table().deleteRow(), Error);
    addDevice(1);
    table().append();
    table().setInteger("CihazNo", 2);
    // Only the pending row 2 goes; the posted row 1 stays.
    table().deleteRow();
    EXPECT_EQ(numbers(), std::vector<int>{1});
}

TEST_F(MemTableTest, LocateAndBookmarkMoveTheCurrentRow) {
    for (int i = 1; i <= 3; ++i) addDevice(i * 10);
    table().first();
    table().next();
    const auto mark = table().bookmark();
    // A search without a match leaves the current row where it was, at 20.
    EXPECT_FALSE(table().locate("CihazNo", 99));
    EXPECT_EQ(table().asInteger("CihazNo"), 20);
    EXPECT_TRUE(table().locate("CihazNo", 30));
    // RecId can be searched like a stored column; 1 is the first row added, with device number 10.
    EXPECT_TRUE(table().locate("RecId", 1));
    EXPECT_EQ(table().asInteger("CihazNo"), 10);
    table().gotoBookmark(mark);
    EXPECT_EQ(table().asInteger("CihazNo"), 20);
}

TEST_F(MemTableTest, CellWritesFollowTheColumnRules) {
    table().append();
    table().setText("CihazAdi", std::string(35, 'x'));
    // Text that is too long is cut without an error: 35 characters become 30.
    EXPECT_EQ(table().asText("CihazAdi").size(), 30u);
    table().setText("CihazAdi", "Çıkış Kapısı Ğğİı Şş Üü Öö Çç uzun ad");
    // The limit counts characters, not bytes. The Turkish letters take two bytes each in UTF-8, so
    // a cut at 30 bytes would come earlier.
    EXPECT_EQ(table().asText("CihazAdi"), "Çıkış Kapısı Ğğİı Şş Üü Öö Çç ");  // 30 characters
    // Tabs and line breaks separate cells and rows in the saved table, so one inside a cell would
    // shift everything after it.
    EXPECT_THROW(table().setText("CihazAdi", "a\tb"), Error);
    EXPECT_THROW(table().setText("IPAdres", "a\nb"), Error);
    EXPECT_THROW(table().setText("CihazAdi", "日本"), Error);
    // The column holds 16 bits: 40000 is above 32767, while -32768 just fits.
    EXPECT_THROW(table().setInteger("BaglantiTipi", 40000), Error);
    table().setInteger("BaglantiTipi", -32768);
    table().post();
    EXPECT_THROW(table().setInteger("CihazNo", 1), Error);  // not editing
}

TEST_F(MemTableTest, ClosedTableRefusesWork) {
    table().close();
    EXPECT_THROW(table().first(), Error);
    EXPECT_THROW(table().append(), Error);
}

TEST_F(MemTableTest, SuspendedDisplayGivesOneResetWhenResumed) {
    CountingObserver observer;
    table().addObserver(&observer);
    table().disableControls();
    for (int i = 0; i < 50; ++i) addDevice(i);
    // Fifty rows were added and nothing was reported; resuming makes up for all of them with one
    // reset.
    EXPECT_EQ(observer.resets, 0);
    EXPECT_EQ(observer.rowChanges, 0);
    table().enableControls();
    EXPECT_EQ(observer.resets, 1);
    table().first();
    table().edit();
    table().setInteger("Isaret", 1);
    table().post();
    // At least one: how often a single edit reports its row is left open.
    EXPECT_GE(observer.rowChanges, 1);
    // The observer lives only as long as this test body, while the table belongs to the fixture
    // and outlives it, so it has to be taken off here.
    table().removeObserver(&observer);
}

}  // namespace
}  // namespace kestrova
