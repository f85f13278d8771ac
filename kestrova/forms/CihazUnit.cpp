/*
 * Edits one device row through a dialog whose editors are filled from the table once and written
 * back only on saving. The constructor loads the row, then connects the signals that react to
 * later changes, and remembers the row's former state. Saving goes through writeRow() and
 * saveDevice(), and the dialog closes only if that succeeds; every other way out goes through
 * reject(), which restores the row. The small helpers in front keep an empty field distinct from 0
 * and carry unknown codes through unchanged.
 */
#include "forms/CihazUnit.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <span>

#include "data/CodeTables.h"
#include "devices/DeviceList.h"
#include "support/Error.h"
#include "widgets/Guarded.h"
#include "widgets/NumberEditors.h"
#include "widgets/ScreenFit.h"
#include "widgets/TableTextValidator.h"

namespace kestrova {
namespace {

NumberBox* numberEditor(const char* name) {
    auto* spin = new NumberBox;
    spin->setObjectName(QString::fromLatin1(name));
    return spin;
}

QComboBox* listEditor(const char* name, std::span<const CodeText> values) {
    auto* combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(name));
    // The code travels with each entry as item data. showCode() looks it up and writeCode() reads
    // it back, so the position of an entry in the list has no meaning and may change.
    for (const CodeText& value : values)
        combo->addItem(QString::fromUtf8(value.text.data(), static_cast<int>(value.text.size())),
                       value.code);
    return combo;
}

QLineEdit* textEditor(const char* name, int width) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(name));
    limitToColumn(edit, width);
    return edit;
}

// An empty field shows as a blank editor, not as 0, and writeNumber() turns the blank back into an
// empty field. A row that is opened and saved untouched so keeps the difference.
void showNumber(NumberBox* spin, const MemTable& table, const char* field) {
    if (table.isEmpty(field))
        spin->setEmpty();
    else
        spin->setNumber(table.asInteger(field));
}

// A stored code that the list cannot show is kept (the list shows no entry) unless the operator
// picks one.
constexpr const char* kKeptCode = "keptCode";

void showCode(QComboBox* combo, const MemTable& table, const char* field) {
    // Both an empty field and a code missing from the list end at -1, so the index alone cannot
    // tell them apart; the property set below does. If 7 is stored and the list has no 7, the
    // index is -1 and the property holds 7.
    const int index = table.isEmpty(field) ? -1 : combo->findData(table.asInteger(field));
    combo->setCurrentIndex(index);
    // Setting an invalid QVariant removes the property, so a code kept from an earlier call cannot
    // survive into this row.
    combo->setProperty(kKeptCode, index < 0 && !table.isEmpty(field)
                                      ? QVariant(table.asInteger(field))
                                      : QVariant());
}

void writeNumber(MemTable& table, const char* field, const NumberBox* spin) {
    if (spin->isEmpty())
        table.setEmpty(table.fieldIndex(field));
    else
        table.setInteger(field, spin->value());
}

void writeCode(MemTable& table, const char* field, const QComboBox* combo) {
    const QVariant kept = combo->property(kKeptCode);
    // The order matters: an entry picked by the operator wins over the kept code, and the field is
    // emptied only when there is neither.
    if (combo->currentIndex() >= 0)
        table.setInteger(field, combo->currentData().toInt());
    else if (kept.isValid())
        table.setInteger(field, kept.toInt());
    else
        table.setEmpty(table.fieldIndex(field));
}

}  // namespace

TCihazForm::TCihazForm(ProgramContext& context, Ui& ui, QWidget* parent)
    : QDialog(parent), context_(context), ui_(ui) {
    setObjectName(QStringLiteral("CihazForm"));
    setWindowTitle(QStringLiteral("Cihaz Ekle / Düzenle"));
    setModal(true);
    CihazNoEdit = numberEditor("CihazNoEdit");
    CihazAdiEdit = textEditor("CihazAdiEdit", 30);
    MakineNoEdit = numberEditor("MakineNoEdit");
    BaglantiTipiEdit = listEditor("BaglantiTipiEdit", kBaglantiTipleri);
    IPAdresEdit = textEditor("IPAdresEdit", 20);
    IPPortEdit = numberEditor("IPPortEdit");
    ParolaEdit = textEditor("ParolaEdit", 10);
    ParolaEdit->setEchoMode(QLineEdit::Password);
    // The terminal's password is a number: only digits can be typed.
    ParolaEdit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), ParolaEdit));
    GCDurumEdit = listEditor("GCDurumEdit", kGCTipleri);

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight);
    const auto row = [&](const char* caption, QWidget* editor) {
        auto* label = new QLabel(QString::fromUtf8(caption));
        label->setProperty("styleRole", QStringLiteral("label"));
        form->addRow(label, editor);
    };
    row("Cihaz No :", CihazNoEdit);
    row("Cihaz Adı :", CihazAdiEdit);
    row("Makine No :", MakineNoEdit);
    row("Bağlantı Tipi :", BaglantiTipiEdit);
    row("IP Adresi :", IPAdresEdit);
    row("Port:", IPPortEdit);
    // The row helper does not hand back the label it creates, so it is fetched from the layout.
    // Its caption changes with the connection type below.
    auto* portLabel = qobject_cast<QLabel*>(form->labelForField(IPPortEdit));
    portLabel->setObjectName(QStringLiteral("PortLabel"));
    row("Parola :", ParolaEdit);
    row("Gir-Çık Durumu :", GCDurumEdit);

    auto* save = new QPushButton(QStringLiteral("&Kaydet ve Kapat"));
    save->setObjectName(QStringLiteral("KaydetButon"));
    save->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("İ&ptal"));
    cancel->setObjectName(QStringLiteral("IptalButon"));
    connect(save, &QPushButton::clicked, this, &TCihazForm::KaydetButonClick);
    connect(cancel, &QPushButton::clicked, this, &TCihazForm::IptalButonClick);
    auto* buttons = buttonRow(save, cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
    // Filled before the signals further down are connected: loading the number must not count as
    // the operator changing it, which could replace the name.
    showRow();
    // Only what the connection uses can be typed; for a COM port "Port" is its number.
    const auto showConnection = [this, portLabel] {
        // A stored code the list cannot show leaves every editor open.
        const bool known = BaglantiTipiEdit->currentIndex() >= 0;
        // With no entry selected the data is invalid and converts to 0, which would close all
        // three editors. That is why "known" is tested as well as the type.
        const int type = BaglantiTipiEdit->currentData().toInt();
        IPAdresEdit->setEnabled(!known || type == 1);
        ParolaEdit->setEnabled(!known || type == 1);
        IPPortEdit->setEnabled(!known || type == 1 || type == 2);
        // Type 1 opens address, password and port; type 2 opens the port alone and renames it;
        // another listed type closes all three. Closed editors keep their text, and writeRow()
        // still stores it.
        portLabel->setText(type == 2 ? QStringLiteral("COM No:") : QStringLiteral("Port:"));
    };
    connect(BaglantiTipiEdit, &QComboBox::currentIndexChanged, this, showConnection);
    // The signal reports later changes only, so the type already loaded is applied once by hand.
    showConnection();
    keepOnScreen(this);
    const MemTable& table = context_.DataModul.CihazTable;
    before_ = rememberDeviceRow(table);
    // Only an edited row has stored keys. For a new row the optional stays empty, and saveDevice()
    // is given it in that state.
    if (table.state() == TableState::Edit) storedKeys_ = currentDeviceKeys(table);
    if (table.state() == TableState::Insert) {
        // A new device's proposed name follows its number until the operator names it.
        connect(CihazNoEdit, &QSpinBox::valueChanged, this, [this](int number) {
            // The name is replaced only while it still equals the proposal for the previous
            // number. Going from 3 to 5 with the proposal for 3 in the editor gives the proposal
            // for 5; a name typed by the operator does not match and stays.
            if (CihazAdiEdit->text().toStdString() == proposedDeviceName(proposedNumber_))
                CihazAdiEdit->setText(QString::fromStdString(proposedDeviceName(number)));
            // Moves on even when the name was left alone, so that the next comparison is made
            // against the number now shown.
            proposedNumber_ = number;
        });
        proposedNumber_ = CihazNoEdit->value();
    }
}

void TCihazForm::showRow() {
    const MemTable& table = context_.DataModul.CihazTable;
    showNumber(CihazNoEdit, table, "CihazNo");
    CihazAdiEdit->setText(QString::fromStdString(table.asText("CihazAdi")));
    showNumber(MakineNoEdit, table, "MakineNo");
    showCode(BaglantiTipiEdit, table, "BaglantiTipi");
    IPAdresEdit->setText(QString::fromStdString(table.asText("IPAdres")));
    showNumber(IPPortEdit, table, "Port");
    ParolaEdit->setText(QString::fromStdString(table.asText("Parola")));
    showCode(GCDurumEdit, table, "GCTip");
}

void TCihazForm::writeRow() {
    MemTable& table = context_.DataModul.CihazTable;
    // The table must be in edit or insert state here; KaydetButonClick() sees to that before the
    // call.
    writeNumber(table, "CihazNo", CihazNoEdit);
    table.setText("CihazAdi", CihazAdiEdit->text().toStdString());
    writeNumber(table, "MakineNo", MakineNoEdit);
    writeCode(table, "BaglantiTipi", BaglantiTipiEdit);
    table.setText("IPAdres", IPAdresEdit->text().toStdString());
    writeNumber(table, "Port", IPPortEdit);
    table.setText("Parola", ParolaEdit->text().toStdString());
    writeCode(table, "GCTip", GCDurumEdit);
}

void TCihazForm::KaydetButonClick() {
    MemTable& table = context_.DataModul.CihazTable;
    runGuarded(ui_, [&] {
        if (!table.editing()) table.edit();  // a second try after a failed save
        writeRow();
        // "Hayır" to a duplicate goes back to the dialog with the values entered.
        if (saveDevice(context_, ui_, storedKeys_)) accept();
    });
    // Still visible means accept() was not reached, and no longer editing means the row was
    // posted, so the save failed after the post. The flag is never cleared: a second try puts the
    // table in edit again, and cancelling that edit alone would bring back the posted values
    // instead of the original ones.
    if (isVisible() && !table.editing()) postedNotSaved_ = true;
}

void TCihazForm::IptalButonClick() {
    reject();
}

void TCihazForm::reject() {
    // A row posted by a save that then failed is taken back too: the file never had it.
    runGuarded(ui_, [&] {
        // Tested before editing(), because both can be true after a second try, and then only
        // before_ holds the row as the dialog found it.
        if (postedNotSaved_)
            undoUnsavedDevice(context_, before_);
        else if (context_.DataModul.CihazTable.editing())
            cancelDevice(context_);
    });
    // Outside the guard, so the dialog closes even when restoring the row has failed.
    QDialog::reject();
}

void TCihazForm::closeEvent(QCloseEvent* event) {
    // The close box acts like "İptal".
    reject();
    event->accept();
}

}  // namespace kestrova
