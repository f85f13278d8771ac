#pragma once
// The editors of editable grid cells: a list of the value texts for coded columns, a masked
// whole-number box for passwords, a whole-number box for numbers, and a text box limited to what
// the column can hold.

#include <QStyledItemDelegate>
#include <functional>
#include <string>

namespace kestrova {

class TableItemDelegate : public QStyledItemDelegate {
  public:
    // `onRefused` shows why a typed value was not taken (a number the column cannot hold); it
    // is called after the editor has closed.
    TableItemDelegate(std::function<void(const std::string&)> onRefused, QObject* parent)
        : QStyledItemDelegate(parent), onRefused_(std::move(onRefused)) {}
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;

  private:
    std::function<void(const std::string&)> onRefused_;
};

}  // namespace kestrova
