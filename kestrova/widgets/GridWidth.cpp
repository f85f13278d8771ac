/*
 * Spreads the width of a grid's viewport over its visible columns. A helper object attached to the
 * view remembers a preferred width for each column and works out the real widths from these
 * whenever the viewport is resized or rows arrive. A column dragged by the operator changes its
 * preferred width, which the next sharing starts from. The model and the starting column widths
 * must be in place before shareGridWidth() is called, as both are read at once.
 */
#include "widgets/GridWidth.h"

#include <QEvent>
#include <QHeaderView>
#include <vector>

namespace kestrova {
namespace {

class WidthSharer : public QObject {
  public:
    WidthSharer(QTableView* view, int nameColumn, WhenNarrow narrow)
        : QObject(view), view_(view), name_(nameColumn), narrow_(narrow) {
        QHeaderView* header = view->horizontalHeader();
        header->setStretchLastSection(false);
        for (int column = 0; column < header->count(); ++column)
            first_.push_back(header->sectionSize(column));
        view->viewport()->installEventFilter(this);
        connect(header, &QHeaderView::sectionResized, this, [this](int column, int, int size) {
            // The operator's own width, not one given here.
            if (!sharing_ && column < static_cast<int>(first_.size()) &&
                column < static_cast<int>(given_.size()) && size != given_[column])
                first_[static_cast<std::size_t>(column)] = size;
        });
        // New or other rows may hold longer names: measured again once they are in.
        const auto later = [this] {
            // Queued so that the view and its header have dealt with the same signal before the
            // names are measured.
            QMetaObject::invokeMethod(
                this, [this] { share(); }, Qt::QueuedConnection);
        };
        connect(view->model(), &QAbstractItemModel::modelReset, this, later);
        connect(view->model(), &QAbstractItemModel::rowsInserted, this, later);
        share();
    }

  protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) share();
        // The event is only watched; the viewport must still handle its own resize.
        return false;
    }

  private:
    void share() {
        QHeaderView* header = view_->horizontalHeader();
        std::vector<int> shown;
        long total = 0;
        for (int column = 0; column < static_cast<int>(first_.size()); ++column)
            if (!view_->isColumnHidden(column)) {
                shown.push_back(column);
                total += first_[static_cast<std::size_t>(column)];
            }
        if (shown.empty() || total <= 0) return;
        const int room = view_->viewport()->width();
        std::vector<int> widths(first_.begin(), first_.end());
        int spare = room - static_cast<int>(total);
        if (spare < 0 && narrow_ == WhenNarrow::Shrink) {
            // Each column shrinks in proportion: 100, 200 and 100 in a room of 300 become 75, 150
            // and 75. Rounding down keeps the sum within the room.
            for (int column : shown)
                widths[static_cast<std::size_t>(column)] = static_cast<int>(
                    static_cast<long>(first_[static_cast<std::size_t>(column)]) * room / total);
        } else if (spare > 0) {
            // The name column is served first, up to its longest name. With widths 100 (name), 100
            // and 200 in a room of 500 and a name needing 130, it takes 30 of the spare 100; the
            // other 70 are split 17, 17 and 35, and the last column gets the 1 left over: 147, 117
            // and 236.
            if (name_ >= 0 && !view_->isColumnHidden(name_)) {
                int& name = widths[static_cast<std::size_t>(name_)];
                const int whole = std::max(
                    name, static_cast<QAbstractItemView*>(view_)->sizeHintForColumn(name_));
                const int more = std::min(spare, whole - name);
                name += more;
                spare -= more;
            }
            int given = 0;
            for (int column : shown) {
                const int part = static_cast<int>(static_cast<long>(spare) *
                                                  first_[static_cast<std::size_t>(column)] / total);
                widths[static_cast<std::size_t>(column)] += part;
                given += part;
            }
            widths[static_cast<std::size_t>(shown.back())] += spare - given;  // what rounding left
        }
        // resizeSection() emits sectionResized at once; without this flag the shared widths would
        // be stored as the operator's own, and the preferred widths would be lost.
        sharing_ = true;
        for (int column : shown)
            header->resizeSection(column, widths[static_cast<std::size_t>(column)]);
        sharing_ = false;
        given_ = widths;
    }

    QTableView* view_;
    int name_;
    WhenNarrow narrow_;
    // Preferred widths by column, the base of every sharing; only the operator's resizing changes
    // them after construction.
    std::vector<int> first_;
    std::vector<int> given_;
    bool sharing_ = false;
};

}  // namespace

void shareGridWidth(QTableView* view, int nameColumn, WhenNarrow narrow) {
    // Not a leak: the view is the parent of the object and deletes it.
    new WidthSharer(view, nameColumn, narrow);
}

}  // namespace kestrova
