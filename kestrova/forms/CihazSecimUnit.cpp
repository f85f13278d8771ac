/*
 * Offers the caller's device table in a modal grid and lets the operator settle on one row. The
 * constructor binds the grid to the table and wires the two buttons to the dialog's accept and
 * reject; choose() then runs the dialog and reports which of them ended it. The choice itself is
 * not returned: it is the table's current row, which the caller reads afterwards. The form keeps
 * only a reference, so the table must outlive it.
 */
#include "forms/CihazSecimUnit.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>

#include "widgets/Guarded.h"
#include "widgets/MemTableModel.h"
#include "widgets/ScreenFit.h"

namespace kestrova {

TCihazSecimForm::TCihazSecimForm(MemTable& cihazTable, QWidget* parent)
    : QDialog(parent), table_(cihazTable) {
    setObjectName(QStringLiteral("CihazSecimForm"));
    setWindowTitle(QStringLiteral("Cihaz Seçimi"));
    setModal(true);
    resize(320, 300);
    model_ = new MemTableModel(cihazTable,
                               {{"v_Isaret", "Seç", "Isaret", Display::Check, {}, false, true},
                                {"v_CihazNo", "Cz.No", "CihazNo", Display::Number},
                                {"v_CihazAdi", "Cihaz Adı", "CihazAdi", Display::Text},
                                {"v_Durum", "Durum", "Durum", Display::Number, {}, false, true}},
                               this);
    CihazGrid = new QTableView;
    CihazGrid->setObjectName(QStringLiteral("CihazGrid"));
    bindGrid(CihazGrid, model_);
    CihazGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

    GonderButon = new QPushButton(QStringLiteral("Cihazdan &Al"));
    GonderButon->setObjectName(QStringLiteral("GonderButon"));
    auto* cancel = new QPushButton(QStringLiteral("İ&ptal"));
    cancel->setObjectName(QStringLiteral("IptalButon"));
    connect(GonderButon, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Only the button (or Enter) accepts: a double click on a row must not start a send.
    GonderButon->setDefault(true);

    auto* buttons = buttonRow(GonderButon, cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CihazGrid);
    layout->addLayout(buttons);
    keepOnScreen(this);
}

bool TCihazSecimForm::choose(const QString& okCaption) {
    GonderButon->setText(okCaption);
    // "İptal" leaves the device that was current before the picker opened.
    const std::int32_t before = table_.isOpen() ? table_.bookmark() : 0;
    // The grid takes the focus so that the arrow keys move between devices at once; Enter still
    // reaches the default button.
    CihazGrid->setFocus();
    if (exec() == QDialog::Accepted) return true;
    // 0 stands for "nothing to go back to", as when the table was closed at the start. The table
    // must also still be open now, after the dialog's event loop has run.
    if (table_.isOpen() && before != 0) table_.gotoBookmark(before);
    return false;
}

}  // namespace kestrova
