/*
 * Puts the personnel table into an editable grid and runs the commands on it. The constructor
 * binds the grid to PersonelTable through model_ and, above that, rows_, which sorts and searches;
 * the navigator's steps act on the table itself, each under runGuarded and after
 * requirePersonnelLoaded. Both transfers start in pickAndConnect, which works on the current row
 * of CihazTable. A fetch lists the terminal's users into PersonelTampon and then runs secimForm_.
 * Every closing passes through done, which gives way to a running command and then to
 * changesSettled.
 */
#include "forms/PersonelUnit.h"
#include "device/DeviceNames.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QShortcut>
#include <QVBoxLayout>

#include "device/ConnectCurrentDevice.h"
#include "device/TerminalSession.h"
#include "forms/CihazSecimUnit.h"
#include "forms/PersonelSecimUnit.h"
#include "forms/PersonnelGrid.h"
#include "personnel/PersonnelCommands.h"
#include "personnel/PersonnelEdits.h"
#include "support/Error.h"
#include "widgets/BusyWindow.h"
#include "widgets/GridSearch.h"
#include "widgets/Guarded.h"
#include "widgets/MemTableModel.h"
#include "widgets/ScreenFit.h"
#include "widgets/TableItemDelegate.h"

namespace kestrova {
namespace {

// After the picker and the dialogs of a command the list has the focus again.
struct FocusBack {
    QWidget* widget;
    // Being a destructor, it also runs when the picker is cancelled or the connection fails and
    // the command returns early.
    ~FocusBack() { widget->setFocus(Qt::OtherFocusReason); }
};

}  // namespace

TPersonelForm::TPersonelForm(ProgramContext& context, DeviceControl& cc, Ui& ui,
                             TCihazSecimForm* picker, QWidget* parent)
    : QDialog(parent), context_(context), cc_(cc), ui_(ui), picker_(picker) {
    setObjectName(QStringLiteral("PersonelForm"));
    setWindowTitle(QStringLiteral("Personel Kayıtları"));
    setModal(true);
    resize(620, 460);
    // Lambdas below keep this reference and run long after the constructor, so the context must
    // outlive the window.
    MemTable& personel = context_.DataModul.PersonelTable;
    // The order of the columns counts: the "+" button goes to column 1, Personel No, by its
    // number. A column put in before it would move that index.
    model_ = new MemTableModel(
        personel,
        {{"v_PersonelRecId", "RecId", "RecId", Display::Number, {}, false, true},
         {"v_PersonelPersonelNo", "Personel No", "PersonelNo", Display::Number, {}, true},
         {"v_PersonelKartNo", "Kart No", "KartNo", Display::Number, {}, true},
         {"v_PersonelYetki", "Yetki", "Yetki", Display::ValueList, kYetkiler, true},
         {"v_PersonelSifre", "Şifre", "Sifre", Display::Masked, {}, true},
         {"v_PersonelIzinDurum", "İzin Durumu", "IzinDurum", Display::ValueList, kIzinDurumlari,
          true},
         {"v_PersonelSecim", "Seçim", "Secim", Display::Check, {}, true}},
        this);
    // A tick takes effect at once, without leaving the row.
    model_->setOnCheckChanged([&personel](int) { personel.post(); });
    // Sits between the grid and model_, so row numbers of the grid and of the table differ once
    // the list is sorted or searched. Going from one to the other needs mapFromSource or
    // mapToSource.
    rows_ = new GridSortFilter(model_, {"PersonelNo", "KartNo"}, this);
    PersonelArama = new GridSearch(QStringLiteral("Personel"), rows_, QStringLiteral("personel"),
                                   "Secim", QStringLiteral("Ara: personel no, kart no"));
    PersonelGrid = new QTableView;
    PersonelGrid->setObjectName(QStringLiteral("PersonelGrid"));
    bindGrid(PersonelGrid, model_, rows_);
    sortOnHeaderClick(PersonelGrid);  // table order until a header is clicked
    PersonelGrid->setItemDelegate(new TableItemDelegate(
        [this](const std::string& text) { ui_.showMessage(text); }, PersonelGrid));
    PersonelGrid->setEditTriggers(QAbstractItemView::DoubleClicked |
                                  QAbstractItemView::EditKeyPressed |
                                  QAbstractItemView::AnyKeyPressed);
    PersonelGrid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The load check is handed over as a function and runs at each menu command, not now, so the
    // window can be built whatever state the table is in.
    addSelectionMenu(PersonelGrid, personel, ui_, [this] { requirePersonnelLoaded(context_); });

    auto* navigator = new QHBoxLayout;
    navigator->setObjectName(QStringLiteral("cxDBNavigator1"));
    // Turns a step on the table into a click handler. The load check stands inside the guard and
    // before the step: when it throws, the step does not run and runGuarded deals with the error.
    // `act` is captured by copy because the handler outlives this call.
    const auto withTable = [this](auto&& act) {
        return [this, act] {
            runGuarded(ui_, [&] {
                requirePersonnelLoaded(context_);
                act(context_.DataModul.PersonelTable);
            });
        };
    };
    // A Personel No is refused where it is typed when another row has it.
    model_->setValueCheck([this, &personel](int row, int column, const QString& text) {
        // The check compares numbers, not text: "0042" is looked up as 42. The row is passed along
        // so that a person's own row can be told from another one with the same number. Other
        // columns are not checked here.
        if (model_->columns()[static_cast<std::size_t>(column)].field == "PersonelNo")
            requireUniquePersonelNo(personel, row, text.toInt());
    });
    // The navigator's Alt letters (Y, S, D, O, V, E) and those in the captions below (K, G, A) all
    // differ. With one letter on two buttons Qt finds the key ambiguous and clicks neither.
    auto* insert = navigatorButton("NavInsert", "+", "Yeni kayıt", Qt::ALT | Qt::Key_Y);
    connect(insert, &QPushButton::clicked, this, withTable([this](MemTable& t) {
                startNewPerson(t);
                // Typing goes into the new row's Personel No.
                PersonelGrid->setFocus(Qt::OtherFocusReason);
                // currentRow counts rows of the table, while the grid counts them as sorted: table
                // row 7 may be grid row 0. Hence the index is made on model_ and mapped through
                // rows_.
                const QModelIndex source = model_->index(t.currentRow(), 1);
                PersonelGrid->setCurrentIndex(rows_->mapFromSource(source));
            }));
    auto* remove = navigatorButton("NavDelete", "−", "Kaydı sil", Qt::ALT | Qt::Key_S);
    connect(remove, &QPushButton::clicked, this, withTable([this](MemTable& t) {
                // The empty list has to be caught before shownPersonChosen, which answers true
                // when there is no visible row and would let the question be asked.
                if (!t.editing() && t.rowCount() == 0) {
                    ui_.showMessage(kSilinecekKayitYok);  // said before any question
                    return;
                }
                if (!shownPersonChosen()) return;
                if (ui_.confirmDefaultNo("Kestrova", deletePersonQuestion(t))) t.deleteRow();
            }));
    connect(navigatorButton("NavEdit", "✎", "Düzenle", Qt::ALT | Qt::Key_D), &QPushButton::clicked,
            this, withTable([this](MemTable& t) {
                if (shownPersonChosen()) t.edit();
            }));
    // Insert and Delete in the list are "+" and "−".
    for (const auto& [key, target] :
         {std::pair{Qt::Key_Insert, insert}, {Qt::Key_Delete, remove}}) {
        auto* shortcut = new QShortcut(QKeySequence(key), PersonelGrid);
        // The key works only while the list itself has the focus. In an open cell editor, Delete
        // still deletes text and not the person.
        shortcut->setContext(Qt::WidgetShortcut);
        // Going through the button gives the key the same checks as a click, and no effect while
        // the button is disabled.
        connect(shortcut, &QShortcut::activated, target, &QPushButton::click);
    }
    connect(navigatorButton("NavPost", "✓", "Değişikliği onayla", Qt::ALT | Qt::Key_O),
            &QPushButton::clicked, this, withTable([](MemTable& t) { t.post(); }));
    connect(navigatorButton("NavCancel", "✗", "Değişiklikten vazgeç", Qt::ALT | Qt::Key_V),
            &QPushButton::clicked, this, withTable([](MemTable& t) { t.cancel(); }));
    connect(navigatorButton("NavRefresh", "↻", "Yenile", Qt::ALT | Qt::Key_E),
            &QPushButton::clicked, this, withTable([](MemTable& t) { t.refresh(); }));
    // Finds the buttons in the order they were made, which becomes their order in the row. It
    // searches all descendants, so it must run before the layout below makes save, send and fetch
    // children of the window; otherwise they would land in this row too.
    for (QPushButton* b : findChildren<QPushButton*>()) navigator->addWidget(b);
    navigator->addStretch();

    auto* save = new QPushButton(QStringLiteral("Değişiklikleri Diske &Kaydet"));
    save->setObjectName(QStringLiteral("KaydetButon"));
    auto* send = new QPushButton(QStringLiteral("Cihazlara &Gönder"));
    send->setObjectName(QStringLiteral("GonderButon"));
    auto* fetch = new QPushButton(QStringLiteral("Cihazdan &Al"));
    fetch->setObjectName(QStringLiteral("AlButon"));
    connect(save, &QPushButton::clicked, this, &TPersonelForm::KaydetButonClick);
    connect(send, &QPushButton::clicked, this, &TPersonelForm::GonderButonClick);
    connect(fetch, &QPushButton::clicked, this, &TPersonelForm::AlButonClick);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addStretch();
    buttons->addWidget(send);
    buttons->addWidget(fetch);

    DurumLabel = new QLabel(this);
    DurumLabel->setObjectName(QStringLiteral("DurumLabel"));
    DurumLabel->setWordWrap(true);
    DurumLabel->setStyleSheet(QStringLiteral("color: #B00000; font-weight: bold;"));
    DurumLabel->setVisible(false);
    // Set on the window, this layout becomes the parent's own and gives the search, the list and
    // the three command buttons, made without a parent, to the window, which then deletes them.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(DurumLabel);
    layout->addWidget(PersonelArama);
    layout->addWidget(PersonelGrid, 1);
    layout->addLayout(navigator);
    layout->addLayout(buttons);

    // Made after the navigator row is filled, because as a child of this window any buttons it
    // holds would be found by that search. The later search for buttons takes direct children
    // only, which leaves this dialog's own alone.
    secimForm_ = new TPersonelSecimForm(context_, cc_, ui_, this);
    // Tab in reading order: the search, the list, its navigator, then the commands; the list
    // has the focus when the window opens.
    std::vector<QWidget*> chain{PersonelArama->edit(), PersonelGrid};
    // The stretch at the end of the row is an item without a widget; widget() gives null for it
    // and it is skipped.
    for (int i = 0; i < navigator->count(); ++i)
        if (QWidget* w = navigator->itemAt(i)->widget()) chain.push_back(w);
    chain.insert(chain.end(), {save, send, fetch});
    // Each call places the second widget right after the first, so the pairs run from the front:
    // search and list, list and "+", and so on. Both must already be in the same window, which is
    // why this follows the layout.
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
    PersonelGrid->setFocus();
    // Enter in the list presses no button (it would add or delete a row): a button is pressed
    // with its Alt letter, a click or Space.
    for (QPushButton* b : findChildren<QPushButton*>(Qt::FindDirectChildrenOnly))
        b->setAutoDefault(false);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, PersonelArama->edit(),
            [this] { PersonelArama->edit()->setFocus(Qt::ShortcutFocusReason); });
    keepOnScreen(this);
}

// The button becomes a child of the window at once, since the navigator row is filled by searching
// the window's children. Calling setText on it later would lose the key: Qt then takes the
// shortcut anew from the text.
QPushButton* TPersonelForm::navigatorButton(const char* name, const QString& text,
                                            const QString& tip, QKeyCombination key) {
    auto* b = new QPushButton(text, this);
    b->setObjectName(QString::fromLatin1(name));
    // A sign has no letter to underline: the key is said in the tool tip.
    b->setShortcut(QKeySequence(key));
    // Gives, for example, "Yeni kayıt (Alt+Y)".
    b->setToolTip(tip + QStringLiteral(" (") +
                  QKeySequence(key).toString(QKeySequence::NativeText) + QLatin1Char(')'));
    b->setFixedWidth(34);
    return b;
}

// The note is asked for at each showing because the window is kept and opened again. Text and
// visibility are both set either way, so a note from an earlier opening goes away once there is
// none.
void TPersonelForm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    const std::optional<std::string> note = personnelListNote(context_);
    DurumLabel->setText(note ? QString::fromStdString(*note) : QString());
    DurumLabel->setVisible(note.has_value());
}

void TPersonelForm::KaydetButonClick() {
    runGuarded(ui_, [&] { savePersonnel(context_, ui_); });
}

// Throws when the personnel list is not loaded, so it is called under runGuarded. The connection,
// the name in the message and the returned number all come from the current row of CihazTable;
// nothing may move that row in between.
std::optional<std::int32_t> TPersonelForm::pickAndConnect(const QString& caption) {
    requirePersonnelLoaded(context_);
    if (!picker_->choose(caption)) return std::nullopt;
    MemTable& cihazlar = context_.DataModul.CihazTable;
    if (!ConnectCurrentDevice(cc_, cihazlar)) {
        ui_.showMessage(aboutDevice(currentDeviceName(cihazlar), kCihazaBaglantiKurulamadi));
        return std::nullopt;
    }
    return cihazlar.asInteger("MakineNo");
}

void TPersonelForm::AlButonClick() {
    const BusyWindow busy(this, {model_});
    const FocusBack back{PersonelGrid};
    runGuarded(ui_, [&] {
        // No value means a cancelled picker or a failed connection that was already reported;
        // either way there is no session to close yet.
        const auto m = pickAndConnect(QStringLiteral("Cihazdan &Al"));
        if (!m) return;
        TerminalSession session(cc_, *m);  // however the dialog ends, the connection is closed
        // The list first: after an error the dialog is not opened (empty, it would read as a
        // terminal without users).
        namingDevice(currentDeviceName(context_.DataModul.CihazTable),
                     [&] { listUsersOnDevice(cc_, *m, context_.DataModul.PersonelTampon, ui_); });
        secimForm_->AktifMakineNo = *m;
        // exec returns only when the dialog has closed, so `session` keeps the connection for as
        // long as the dialog may need the terminal.
        secimForm_->exec();
    });
}

void TPersonelForm::GonderButonClick() {
    const BusyWindow busy(this, {model_});
    const FocusBack back{PersonelGrid};
    runGuarded(ui_, [&] {
        if (const auto m = pickAndConnect(QStringLiteral("Cihaza &Gönder")))
            sendUsersToDevice(context_, cc_, *m, ui_);
    });
}

// The table can have a current row while the grid has no current cell, and deleteRow and edit act
// on the table's row. Asking the grid first keeps them off a person the operator does not see
// chosen.
bool TPersonelForm::shownPersonChosen() {
    if (PersonelGrid->currentIndex().isValid() ||
        context_.DataModul.PersonelTable.visibleRowCount() == 0)
        return true;
    ui_.showMessage("Listede seçili personel yok: aramayı değiştirin ya da bir personel seçin.");
    return false;
}

bool TPersonelForm::changesSettled() {
    MemTable& personel = context_.DataModul.PersonelTable;
    // A table that is not open has nothing to save and does not hold up the closing.
    if (!personel.isOpen() || !personel.unsavedChanges()) return true;
    bool settled = false;
    switch (ui_.askYesNoCancel("Kestrova", kKaydedilmemisDegisiklikler)) {
        case Ui::Answer::Yes:
            runGuarded(ui_, [&] {
                savePersonnel(context_, ui_);
                // Reached only when savePersonnel did not throw. After an error `settled` stays
                // false, the window stays open and the changes are still there to save again.
                settled = true;
            });
            break;
        case Ui::Answer::No:
            runGuarded(ui_, [&] {
                discardPersonnelChanges(context_);
                settled = true;
            });
            break;
        case Ui::Answer::Cancel:
            break;
    }
    return settled;
}

// OK, Esc and the window's close button all end here in Qt. The busy check comes first, so no
// question about changes appears while a command is running.
void TPersonelForm::done(int result) {
    if (BusyWindow::isBusy(this)) return;
    if (!changesSettled()) return;
    QDialog::done(result);
}

}  // namespace kestrova
