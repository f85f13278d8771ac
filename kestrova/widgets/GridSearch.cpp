/*
 * Puts a search box and a row count above a grid. Typed text goes to the GridSortFilter, and both
 * the search and changes of the rows ask for a new count through recountLater(), which folds many
 * requests into one countText(). The count reads the table itself, so ticked rows that the search
 * hides still count as ticked.
 */
#include "widgets/GridSearch.h"

#include <QHBoxLayout>
#include <QTimer>

#include "support/Text.h"

namespace kestrova {

GridSearch::GridSearch(const QString& name, GridSortFilter* rows, const QString& noun,
                       const std::string& tickField, const QString& placeholder, QWidget* parent)
    : QWidget(parent),
      rows_(rows),
      noun_(noun),
      tickField_(rows->table()->table().fieldIndex(tickField)) {
    setObjectName(name + QStringLiteral("Arama"));
    edit_ = new QLineEdit(this);
    edit_->setObjectName(name + QStringLiteral("AraEdit"));
    edit_->setPlaceholderText(placeholder);
    edit_->setClearButtonEnabled(true);
    edit_->setToolTip(placeholder + QStringLiteral(" (Ctrl+F)"));
    count_ = new QLabel(this);
    count_->setObjectName(name + QStringLiteral("SayiLabel"));
    count_->setProperty("styleRole", QStringLiteral("label"));
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit_, 3);
    layout->addWidget(count_, 2);

    // The filter answers a new text with a new layout, not with inserted or removed rows, so the
    // connections below would not notice it and the count is asked for here.
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) {
        rows_->setSearchText(text);
        recountLater();
    });
    // Counted once per turn of the event loop, however many rows changed in it.
    MemTableModel* source = rows_->table();
    connect(rows_, &QAbstractItemModel::modelReset, this, [this] { recountLater(); });
    connect(rows_, &QAbstractItemModel::rowsInserted, this, [this] { recountLater(); });
    connect(rows_, &QAbstractItemModel::rowsRemoved, this, [this] { recountLater(); });
    // Taken from the source, not the filter: the filter passes on changes only for rows it shows,
    // and a tick changed in a hidden row must be counted too.
    connect(source, &QAbstractItemModel::dataChanged, this, [this] { recountLater(); });
    countText();
}

void GridSearch::recountLater() {
    if (recountPending_) return;
    recountPending_ = true;
    // Runs once control is back in the event loop; with this widget as its context, the call is
    // dropped if the widget is destroyed first.
    QTimer::singleShot(0, this, [this] { countText(); });
}

QString GridSearch::countText() {
    recountPending_ = false;
    const MemTable& table = rows_->table()->table();
    // The rows the grid shows, a row being added included.
    const int all = table.isOpen() ? table.visibleRowCount() : 0;
    int ticked = 0;
    for (int row = 0; row < all; ++row) {
        const Cell& cell = table.cellAt(row, tickField_);
        if (!cell.empty && cell.number == 1) ++ticked;
    }
    std::string text =
        withThousands(all) + " " + noun_.toStdString() + ", " + withThousands(ticked) + " seçili";
    // During a search the number of shown rows goes in front: "12 / 1.000 cihaz, 3 seçili". The
    // minimum keeps it from exceeding the total.
    if (!rows_->searchText().isEmpty())
        text = withThousands(std::min(rows_->rowCount(), all)) + " / " + text;
    count_->setText(QString::fromStdString(text));
    return count_->text();
}

}  // namespace kestrova
