/*
 * Creates, fills and reads back the editors of grid cells. The column's display kind and text
 * width choose the editor: a combo box for value lists, otherwise a line edit. Filling and reading
 * back tell the two apart by casting the editor, so a third kind of editor would need its own
 * branch in both. A number is checked before it reaches the model, and a refused one leaves the
 * cell as it was.
 */
#include "widgets/TableItemDelegate.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>

#include "data/TypedNumber.h"
#include "support/Error.h"

#include "widgets/MemTableModel.h"
#include "widgets/NumberEditors.h"
#include "widgets/TableTextValidator.h"

namespace kestrova {
namespace {

const GridColumn& columnOf(const QModelIndex& index) {
    // The column number is used as the view gives it, without mapping, so a proxy between view and
    // table must keep the column order.
    const MemTableModel* model = memTableModelOf(index.model());
    return model->columns()[static_cast<std::size_t>(index.column())];
}

}  // namespace

QWidget* TableItemDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
    const GridColumn& column = columnOf(index);
    if (column.display == Display::ValueList) {
        auto* combo = new QComboBox(parent);
        // Each text carries its code as item data; filling and reading back go by that code, not
        // by the position in the list.
        for (const CodeText& value : column.values)
            combo->addItem(
                QString::fromUtf8(value.text.data(), static_cast<int>(value.text.size())),
                value.code);
        return combo;
    }
    auto* edit = new QLineEdit(parent);
    const int width = memTableModelOf(index.model())->textWidth(index.column());
    if (width > 0) {
        limitToColumn(edit, width);
    } else {
        // Digits of any count: a number too large is refused whole when it is taken, never cut
        // by the editor while it is typed.
        edit->setValidator(new DigitsValidator(edit));
    }
    if (column.display == Display::Masked) edit->setEchoMode(QLineEdit::Password);
    return edit;
}

void TableItemDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    const QVariant value = index.data(Qt::EditRole);
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // An empty cell selects nothing. Without this test the empty text would convert to 0 and
        // select the entry with code 0, if there is one.
        combo->setCurrentIndex(value.toString().isEmpty() ? -1 : combo->findData(value.toInt()));
        return;
    }
    static_cast<QLineEdit*>(editor)->setText(value.toString());
}

void TableItemDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
    if (auto* combo = qobject_cast<QComboBox*>(editor)) {
        // With nothing selected the cell is left alone, so opening and closing the list on an
        // empty or unlisted value changes nothing.
        if (combo->currentIndex() >= 0) model->setData(index, combo->currentData(), Qt::EditRole);
        return;
    }
    const QString text = static_cast<QLineEdit*>(editor)->text();
    MemTableModel* table = memTableModelOf(model);
    // Width 0 marks a column that takes digits. Blank text skips the checks and goes straight to
    // the model.
    if (table->textWidth(index.column()) == 0 && !text.trimmed().isEmpty()) {
        const GridColumn& column = columnOf(index);
        MemTable& cells = table->table();
        try {
            // Called only for what it throws; the number it returns is not used.
            typedNumber(text.trimmed().toStdString(), cells.column(cells.fieldIndex(column.field)),
                        column.header.toStdString(), column.display != Display::Masked);
            QModelIndex source = index;
            // The check takes the table model's own row, so every proxy is unwrapped first: under
            // sorting, view row 0 may be table row 7.
            while (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(source.model()))
                source = proxy->mapToSource(source);
            table->checkValue(source.row(), source.column(), text.trimmed());
        } catch (const Error& e) {
            // Said once the editor is closed: a box now would take its focus and commit again.
            QTimer::singleShot(0, this, [this, message = std::string(e.what())] {
                // The message is copied because the exception is gone by the time the timer fires.
                if (onRefused_) onRefused_(message);
            });
            return;
        }
    }
    model->setData(index, text, Qt::EditRole);
}

}  // namespace kestrova
