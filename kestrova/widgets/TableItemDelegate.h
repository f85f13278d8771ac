#pragma once
// The editors of editable grid cells: a list of the value texts for coded columns, a masked
// whole-number box for passwords, a whole-number box for numbers, and a text box limited to what
// the column can hold.

#include <QStyledItemDelegate>

namespace kestrova {

class TableItemDelegate : public QStyledItemDelegate {
  public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

}  // namespace kestrova
