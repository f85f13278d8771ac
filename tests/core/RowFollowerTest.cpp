#include <gtest/gtest.h>

#include "data/DataUnit.h"
#include "data/RowFollower.h"
#include "support/Error.h"

namespace kestrova {
namespace {

struct RowChanges : TableObserver {
    int resets = 0;
    std::vector<int> rows;
    void tableReset() override { ++resets; }
    void rowChanged(int row) override { rows.push_back(row); }
};

// The window's device list and the run's copy of it, kept in step through the follower, as a
// transfer on a thread of its own keeps them (here on one thread, the messages applied at once).
class RowFollowerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        shown.open();
        for (int number : {7, 8, 9}) {
            shown.append();
            shown.setInteger("CihazNo", number);
            shown.setText("Aciklama", "Aktarım Tamamlandı");  // what an earlier run left
            shown.setInteger("TransferDurumu", 100);
            shown.post();
        }
        shown.moveTo(1);  // the operator's row
        run.copyRowsFrom(shown);
        follower = std::make_unique<RowFollower>(
            run, std::vector<std::string>{"Aciklama", "TransferDurumu"},
            [this](std::vector<RowValues> rows) {
                for (const RowValues& row : rows)
                    ASSERT_TRUE(shown.updateStoredRow(row.recId, follower->columns(), row.cells));
            });
        shown.addObserver(&seen);
    }
    void TearDown() override { shown.removeObserver(&seen); }

    // One cell written as a transfer writes a row: found, edited, posted, redrawn.
    void writeRow(int cihazNo, const char* column, auto value) {
        ASSERT_TRUE(run.locate("CihazNo", cihazNo));
        run.edit();
        if constexpr (std::is_integral_v<decltype(value)>)
            run.setInteger(column, value);
        else
            run.setText(column, value);
        run.post();
        run.refresh();
    }
    std::vector<std::string> texts(MemTable& table) {
        std::vector<std::string> out;
        for (int row = 0; row < table.rowCount(); ++row)
            out.push_back(
                table.cellAt(row, table.fieldIndex("Aciklama")).text + "/" +
                std::to_string(table.cellAt(row, table.fieldIndex("TransferDurumu")).number));
        return out;
    }

    TDataModul data, runData;
    MemTable& shown = data.CihazTable;
    MemTable& run = runData.CihazTable;
    std::unique_ptr<RowFollower> follower;
    RowChanges seen;
};

TEST_F(RowFollowerTest, TheShownListEndsWithTheRowsTheRunWroteWithoutMovingItsRow) {
    {
        // Every row cleared in one walk, its redraws held: one message for the three rows.
        RowWalk walk(run);
        for (run.first(); !run.eof(); run.next()) {
            run.edit();
            run.setText("Aciklama", "");
            run.setInteger("TransferDurumu", 0);
            run.post();
        }
    }
    EXPECT_EQ(texts(shown), (std::vector<std::string>{"/0", "/0", "/0"}));
    writeRow(9, "Aciklama", "Bağlantı Kuruluyor");
    writeRow(9, "TransferDurumu", 40);
    writeRow(7, "Aciklama", "Bağlantı kurulamadı");
    writeRow(9, "TransferDurumu", 100);
    writeRow(9, "Aciklama", "Aktarım Tamamlandı");
    EXPECT_EQ(texts(shown), texts(run));
    EXPECT_EQ(texts(shown),
              (std::vector<std::string>{"Bağlantı kurulamadı/0", "/0", "Aktarım Tamamlandı/100"}));
    // The shown list's views were told of each row, never reset; its current row stayed.
    EXPECT_EQ(seen.resets, 0);
    EXPECT_EQ(seen.rows, (std::vector<int>{0, 1, 2, 2, 2, 0, 2, 2}));
    EXPECT_EQ(shown.currentRow(), 1);
    // A redraw with nothing new sends nothing.
    run.refresh();
    EXPECT_EQ(seen.rows.size(), 8u);
}

TEST_F(RowFollowerTest, TheCopyIsApartUntilItsRowsAreSentAndRefusesOtherColumns) {
    follower.reset();
    writeRow(8, "Aciklama", "Aktarım durduruldu");
    EXPECT_EQ(shown.cellAt(1, shown.fieldIndex("Aciklama")).text, "Aktarım Tamamlandı");
    EXPECT_EQ(run.rowCount(), 3);
    EXPECT_EQ(run.recIdAt(2), shown.recIdAt(2));
    EXPECT_THROW(data.PersonelTable.copyRowsFrom(shown), Error);
    EXPECT_FALSE(shown.updateStoredRow(999, {shown.fieldIndex("Aciklama")}, {Cell{"x", 0, false}}));
}

}  // namespace
}  // namespace kestrova
