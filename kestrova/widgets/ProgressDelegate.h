#pragma once
// Draws a percentage cell as a progress bar over 0 to 100 with the number written on it; a
// value above 100 shows a full bar with its own number.

#include <QStyledItemDelegate>

namespace kestrova {

class ProgressDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace kestrova
