#include "forms/AnaUnit.h"
#include "device/DeviceNames.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QScrollArea>
#include <QShortcut>
#include <QShowEvent>
#include <QVBoxLayout>

#include "device/ConnectCurrentDevice.h"
#include "devices/DeviceList.h"
#include "devices/DeviceMaintenance.h"
#include "forms/CihazUnit.h"
#include "forms/OtomatikAktarimBox.h"
#include "program/OutputFileChoice.h"
#include "program/Startup.h"
#include "program/WindowPlace.h"
#include "support/Error.h"
#include "transfer/AttendanceTransfer.h"
#include "transfer/RunReport.h"
#include "widgets/GridSearch.h"
#include "widgets/GridWidth.h"
#include "widgets/Guarded.h"
#include "widgets/ProgressDelegate.h"
#include "widgets/RunReportDialog.h"
#include "widgets/ScreenFit.h"
#include "widgets/TransferThread.h"

namespace kestrova {

// The window's own Ui: boxes, dialogs and pending events go to the dialogs it was given; the
// repaint of the transfer grid is done here. While a transfer holds the folder's lock, what it
// has to say waits until it has released it (a scheduled run may be waiting for the lock).
class TAnaForm::FormUi : public Ui {
  public:
    FormUi(Ui& dialogs, QTableView*& grid, bool& stopRequested)
        : dialogs_(dialogs), grid_(grid), stopRequested_(stopRequested) {}
    void showMessage(const std::string& text) override {
        if (deferring_)
            deferred_.push_back({false, text});
        else
            dialogs_.showMessage(text);
    }
    bool confirm(const std::string& caption, const std::string& text) override {
        return dialogs_.confirm(caption, text);
    }
    bool confirmDefaultNo(const std::string& caption, const std::string& text) override {
        return dialogs_.confirmDefaultNo(caption, text);
    }
    void showError(const std::string& text) override {
        if (deferring_)
            deferred_.push_back({true, text});
        else
            dialogs_.showError(text);
    }
    void processEvents() override { dialogs_.processEvents(); }
    void repaint() override {
        if (grid_) grid_->viewport()->repaint();
    }
    std::optional<std::string> chooseOutputFile(const std::string& currentFile) override {
        return dialogs_.chooseOutputFile(currentFile);
    }

    // "Durdur" during a transfer, or a close that the operator confirmed.
    bool cancelled() override { return stopRequested_; }

    // From here on messages and errors are kept, not shown.
    void deferMessages() { deferring_ = true; }
    // Shows what was kept, in its order.
    void sayDeferred() {
        deferring_ = false;
        std::vector<Deferred> kept;
        kept.swap(deferred_);
        for (const Deferred& said : kept)
            said.error ? dialogs_.showError(said.text) : dialogs_.showMessage(said.text);
    }

  private:
    struct Deferred {
        bool error;
        std::string text;
    };
    Ui& dialogs_;
    QTableView*& grid_;
    bool& stopRequested_;
    bool deferring_ = false;
    std::vector<Deferred> deferred_;
};

namespace {

const std::vector<GridColumn> transferColumns() {
    return {
        {"v_Secim", "Seç", "Isaret", Display::Check, {}, false, true},
        {"v_CihazNo", "Cz.No", "CihazNo", Display::Number, {}, false, true},
        {"v_CihazAdi", "Cihaz Adı", "CihazAdi", Display::Text, {}, false, false, 133},
        {"v_Transfer",
         "Transfer Durumu",
         "TransferDurumu",
         Display::Progress,
         {},
         false,
         false,
         153},
        {"v_Durum", "Durum", "Durum", Display::Number, {}, false, true},
        {"v_Aciklama", "Açıklama", "Aciklama", Display::Text, {}, false, false, 161},
    };
}

const std::vector<GridColumn> deviceColumns() {
    return {
        {"v_Isaret", "Seç", "Isaret", Display::Check, {}, true, false, 50},
        {"v_CihazTableCihazNo", "Cz.No", "CihazNo", Display::Number, {}, false, false, 53},
        {"v_CihazTableCihazAdi", "Cihaz Adı", "CihazAdi", Display::Text, {}, false, false, 104},
        {"v_CihazTableBaglantiTipi", "Bağlantı Tipi", "BaglantiTipi", Display::ValueList,
         kBaglantiTipleri, false, false, 101},
        {"v_CihazTableIPAdres", "IP Adresi", "IPAdres", Display::Text, {}, false, false, 99},
        // Numbers of a few digits: their width is left to the name when the window is small.
        {"v_CihazTableMakineNo", "Mk.No", "MakineNo", Display::Number, {}, false, false, 53},
        {"v_CihazTableParola", "Parola", "Parola", Display::Masked, {}, false, false, 60},
        {"v_CihazTablePort", "Port", "Port", Display::Number, {}, false, false, 60},
        {"v_CihazTableDurum", "Durum", "Durum", Display::Number, {}, false, true},
        {"v_CihazTableAciklama", "Açıklama", "Aciklama", Display::Text, {}, false, true},
        {"v_CihazTableTransferDurumu",
         "TransferDurumu",
         "TransferDurumu",
         Display::Number,
         {},
         false,
         true},
    };
}

QTableView* grid(QWidget* parent, const char* name, MemTableModel* model,
                 QAbstractProxyModel* proxy = nullptr) {
    auto* view = new QTableView(parent);
    view->setObjectName(QString::fromLatin1(name));
    bindGrid(view, model, proxy);
    return view;
}

// A page's layout: the page's margins of 8 pixels.
QVBoxLayout* pageLayout(QWidget* page) {
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(8, 8, 7, 8);
    layout->setSpacing(6);
    return layout;
}

QHBoxLayout* rowOf(std::initializer_list<QWidget*> widgets, bool stretchAfter) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    for (QWidget* widget : widgets) row->addWidget(widget);
    if (stretchAfter) row->addStretch();
    return row;
}

}  // namespace

TAnaForm::TAnaForm(ProgramContext& context, DeviceControl& cc, Ui& dialogs, QWidget* parent)
    : QWidget(parent), context_(context), cc_(cc), dialogs_(dialogs) {
    setObjectName(QStringLiteral("AnaForm"));
    CihazAktarimGrid = nullptr;
    ui_ = std::make_unique<FormUi>(dialogs_, CihazAktarimGrid, stopRequested_);
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPixelSize(11);
    setFont(font);
    QPalette blueText = palette();
    blueText.setColor(QPalette::WindowText, Qt::blue);
    setPalette(blueText);

    Sayfalar = new QTabWidget(this);
    Sayfalar->setObjectName(QStringLiteral("Sayfalar"));
    Sayfalar->setDocumentMode(true);
    aktarimModel_ = new MemTableModel(context_.DataModul.CihazTable, transferColumns(), this);
    cihazModel_ = new MemTableModel(context_.DataModul.CihazTable, deviceColumns(), this);
    buildTransferPage();
    buildDevicePage();
    buildSettingsPage();
    Sayfalar->setCurrentIndex(0);
    cxButton1 = button(this, "cxButton1", QStringLiteral("K&apat"), {358, 374, 97, 33});
    // The pages and the grids in them follow the window's size; "Kapat" stays at its corner.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 0, 7, 12);
    layout->setSpacing(4);
    layout->addWidget(Sayfalar, 1);
    auto* closeRow = new QHBoxLayout;
    closeRow->addStretch();
    closeRow->addWidget(cxButton1);
    layout->addLayout(closeRow);
    resize(472, 419);
    setTabOrderOfControls();
    cihazSecimForm_ = new TCihazSecimForm(context_.DataModul.CihazTable, this);
    zamanAyarForm_ = new TZamanAyarForm(cc_, *ui_, this);
    connect(cxButton1, &QPushButton::clicked, this, &QWidget::close);

    // The program's start-up runs with the creation of the main window.
    // The program folder first: windows of two folders are told apart in the task bar.
    QString folder = QDir::toNativeSeparators(QString::fromStdString(context_.ProgramFolder));
    while (folder.size() > 1 &&
           (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QLatin1Char('\\'))))
        folder.chop(1);
    setWindowTitle(folder + QStringLiteral(" - ") +
                   QString::fromUtf8(kWindowTitle.data(), static_cast<int>(kWindowTitle.size())));
    const std::optional<std::string> startupError = runStartup(context_);
    showOutputPath();
    KayitSilbox->setChecked(context_.KayitSil);
    connect(KayitSilbox, &QCheckBox::toggled, this, [this](bool on) {
        runGuarded(*ui_, [&] {
            KaydetInt(context_, kAyarlarSection, kAktarimdanSonraSilKey, on ? 1 : 0);
        });
        context_.KayitSil = on;
    });
    if (startupError) ui_->showError(*startupError);
    // Said at once, not only when the first run refuses it.
    if (const auto unusable = unusableOutputFileMessage(context_))
        ui_->showMessage(withFullStop(*unusable));
    // A transfer that was cut off is said at once, with its devices.
    runGuarded(*ui_, [&] {
        if (const std::string unfinished = yarimAktarimlarMesaji(context_); !unfinished.empty())
            ui_->showMessage(unfinished);
    });
    askAboutIncompleteTables(context_, *ui_);
    // Where the window was last closed, when that is on a screen; else in the middle.
    std::optional<WindowPlace> place;
    try {
        place = readWindowPlace(context_);
    } catch (const Error&) {
        // The settings file cannot be read: start-up has said so already.
    }
    placeWindow(this, place);
    keepOnScreen(this);
}

TAnaForm::~TAnaForm() = default;

QPushButton* TAnaForm::button(QWidget* parent, const char* name, const QString& caption,
                              QRect geometry) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(geometry);
    // In a layout the size given is the least the button takes.
    b->setMinimumSize(geometry.size());
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

QLabel* TAnaForm::label(QWidget* parent, const char* name, const QString& caption, QRect geometry) {
    auto* l = new QLabel(caption, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setProperty("styleRole", QStringLiteral("label"));
    l->setGeometry(geometry);
    return l;
}

void TAnaForm::buildTransferPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("AktarimTab"));
    page->setAttribute(Qt::WA_StyledBackground);
    Sayfalar->addTab(page, QStringLiteral("Hareketleri Aktar"));
    CihazAktarimGrid = grid(page, "CihazAktarimGrid", aktarimModel_);
    CihazAktarimGrid->setItemDelegateForColumn(3, new ProgressDelegate(CihazAktarimGrid));
    // The shown columns share the grid's width as 133 : 153 : 161, the names whole when there
    // is room.
    shareGridWidth(CihazAktarimGrid, 2, WhenNarrow::Shrink);
    AktarButon = button(page, "AktarButon", QStringLiteral("&Bilgileri Aktar"), {8, 254, 169, 33});
    connect(AktarButon, &QPushButton::clicked, this, &TAnaForm::AktarButonClick);
    componentCommands_.push_back(AktarButon);
    // Shown during a run: the run stops after the device in hand (its lines on disk).
    DurdurButon = button(page, "DurdurButon", QStringLiteral("D&urdur"), {184, 254, 97, 33});
    DurdurButon->setToolTip(
        QStringLiteral("Aktarım, okunmakta olan cihazlar bitince durur; yenisine başlanmaz"));
    DurdurButon->setVisible(false);
    connect(DurdurButon, &QPushButton::clicked, this, [this] { requestStop(kDurdurIle); });
    AktarimSayacLabel = label(page, "AktarimSayacLabel", QString(), {288, 261, 240, 19});
    transfer_ = std::make_unique<TransferThread>(context_, cc_, *ui_);
    aktarimIzleyici_ = new QTimer(this);
    aktarimIzleyici_->setInterval(200);
    connect(aktarimIzleyici_, &QTimer::timeout, this, &TAnaForm::followTransfer);
    auto* layout = pageLayout(page);
    layout->addWidget(CihazAktarimGrid, 1);
    layout->addLayout(rowOf({AktarButon, DurdurButon, AktarimSayacLabel}, true));
    layout->addSpacing(40);  // at the first size the grid and the button are where they always were
}

void TAnaForm::buildDevicePage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("CihazTab"));
    page->setAttribute(Qt::WA_StyledBackground);
    Sayfalar->addTab(page, QStringLiteral("Cihaz Ayarları"));
    cihazRows_ = new GridSortFilter(cihazModel_, {"CihazNo", "CihazAdi", "IPAdres"}, this);
    CihazArama = new GridSearch(QStringLiteral("Cihaz"), cihazRows_, QStringLiteral("cihaz"),
                                "Isaret", QStringLiteral("Ara: cihaz no, ad, IP adresi"), page);
    CihazGrid = grid(page, "CihazGrid", cihazModel_, cihazRows_);
    sortOnHeaderClick(CihazGrid);  // table order until a header is clicked
    // A wider window shows the names whole first, then widens every column.
    shareGridWidth(CihazGrid, 2, WhenNarrow::Scroll);
    cihazModel_->setOnCheckChanged(
        [this](int) { runGuarded(*ui_, [&] { commitTickChange(context_, *ui_); }); });

    CihazEkleButon =
        button(page, "CihazEkleButon", QStringLiteral("Cihaz &Ekle"), {8, 256, 97, 30});
    CihazDuzenleButon =
        button(page, "CihazDuzenleButon", QStringLiteral("&Düzenle"), {112, 256, 97, 30});
    CihazSilButon = button(page, "CihazSilButon", QStringLiteral("&Sil"), {216, 256, 97, 30});
    TestButon = button(page, "TestButon", QStringLiteral("Bağla&ntı Test"), {320, 256, 137, 30});
    YetkiliSilButon =
        button(page, "YetkiliSilButon", QStringLiteral("&Cihaz Şifre Sil"), {8, 296, 129, 30});
    YedekSilButon =
        button(page, "YedekSilButon", QStringLiteral("&Yedekleri Sil"), {144, 296, 137, 30});
    ZamanAyarButon =
        button(page, "ZamanAyarButon", QStringLiteral("&Tarih/Saat Ayarla"), {288, 296, 169, 30});
    // The commands on "the current device" act only on a device the grid shows as chosen.
    const auto onShownDevice = [this](void (TAnaForm::*command)()) {
        return [this, command] {
            if (shownDeviceChosen()) (this->*command)();
        };
    };
    connect(TestButon, &QPushButton::clicked, this, onShownDevice(&TAnaForm::TestButonClick));
    connect(CihazEkleButon, &QPushButton::clicked, this, &TAnaForm::CihazEkleButonClick);
    connect(CihazDuzenleButon, &QPushButton::clicked, this,
            onShownDevice(&TAnaForm::CihazDuzenleButonClick));
    connect(CihazSilButon, &QPushButton::clicked, this,
            onShownDevice(&TAnaForm::CihazSilButonClick));
    connect(YetkiliSilButon, &QPushButton::clicked, this,
            onShownDevice(&TAnaForm::YetkiliSilButonClick));
    connect(YedekSilButon, &QPushButton::clicked, this,
            onShownDevice(&TAnaForm::YedekSilButonClick));
    connect(ZamanAyarButon, &QPushButton::clicked, this,
            onShownDevice(&TAnaForm::ZamanAyarButonClick));
    // Insert and Delete in the grid are "Cihaz Ekle" and "Sil", with their questions.
    const auto key = [this](QKeySequence sequence, QPushButton* target) {
        auto* shortcut = new QShortcut(sequence, CihazGrid);
        shortcut->setContext(Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, target, &QPushButton::click);
    };
    key(QKeySequence(Qt::Key_Insert), CihazEkleButon);
    key(QKeySequence(Qt::Key_Delete), CihazSilButon);
    auto* find = new QShortcut(QKeySequence::Find, page);
    connect(find, &QShortcut::activated, CihazArama->edit(),
            [this] { CihazArama->edit()->setFocus(Qt::ShortcutFocusReason); });
    // A search that leaves out the current device makes the first device shown current.
    connect(CihazArama->edit(), &QLineEdit::textChanged, this, [this] {
        if (!CihazGrid->currentIndex().isValid() && cihazRows_->rowCount() > 0)
            CihazGrid->setCurrentIndex(cihazRows_->index(0, 1));
    });

    auto* layout = pageLayout(page);
    layout->addWidget(CihazArama);
    layout->addWidget(CihazGrid, 1);
    auto* first = rowOf({CihazEkleButon, CihazDuzenleButon, CihazSilButon, TestButon}, false);
    auto* second = rowOf({YetkiliSilButon, YedekSilButon, ZamanAyarButon}, false);
    for (QHBoxLayout* row : {first, second})
        for (int i = 0; i < row->count(); ++i) row->setStretch(i, 1);
    layout->addLayout(first);
    layout->addLayout(second);
    layout->addSpacing(4);
    componentCommands_.insert(componentCommands_.end(),
                              {CihazEkleButon, CihazDuzenleButon, CihazSilButon, TestButon,
                               YetkiliSilButon, YedekSilButon, ZamanAyarButon});
}

void TAnaForm::buildSettingsPage() {
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("AyarTab"));
    page->setAttribute(Qt::WA_StyledBackground);
    Sayfalar->addTab(page, QStringLiteral("Ayarlar"));
    // The page keeps its drawn layout; on a small screen it scrolls.
    auto* scroll = new QScrollArea(page);
    scroll->setObjectName(QStringLiteral("AyarKaydirma"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setAlignment(Qt::AlignHCenter | Qt::AlignTop);  // in a wide window, not in a corner
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("AyarIcerik"));
    content->setFixedSize(457, 320);
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(scroll);
    page = content;

    label(page, "cxLabel5", QStringLiteral("Kayıtları aktarmak istediğiniz dosyayı seçin"),
          {9, 57, 300, 19});
    AgSurucuLabel = label(page, "AgSurucuLabel", QString(), {9, 4, 441, 50});
    AgSurucuLabel->setWordWrap(true);
    AgSurucuLabel->setAlignment(Qt::AlignBottom | Qt::AlignLeft);
    AgSurucuLabel->setStyleSheet(QStringLiteral("color: #a00000;"));
    AdresEdit = new QLineEdit(page);
    AdresEdit->setObjectName(QStringLiteral("AdresEdit"));
    AdresEdit->setGeometry(8, 80, 441, 21);
    AdresKaydetButon =
        button(page, "AdresKaydetButon", QStringLiteral("&Kaydet"), {264, 104, 89, 23});
    DegistirButon = button(page, "DegistirButon", QStringLiteral("Değişti&r"), {360, 104, 89, 23});
    connect(AdresEdit, &QLineEdit::textChanged, this,
            [this] { AdresKaydetButon->setEnabled(true); });
    connect(AdresKaydetButon, &QPushButton::clicked, this, &TAnaForm::AdresKaydetButonClick);
    connect(DegistirButon, &QPushButton::clicked, this, &TAnaForm::DegistirButonClick);

    TarihSecimBox = new QGroupBox(page);
    TarihSecimBox->setObjectName(QStringLiteral("TarihSecimBox"));
    TarihSecimBox->setGeometry(20, 116, 225, 102);
    TarihSecimBox->setVisible(false);
    label(TarihSecimBox, "cxLabel1", QStringLiteral("Tarihinden"), {18, 33, 64, 19});
    TarihindenEdit = new DateBox(TarihSecimBox);
    TarihindenEdit->setObjectName(QStringLiteral("TarihindenEdit"));
    TarihindenEdit->setGeometry(88, 32, 121, 21);
    label(TarihSecimBox, "cxLabel2", QStringLiteral("Tarihine"), {18, 64, 50, 19});
    TarihineEdit = new DateBox(TarihSecimBox);
    TarihineEdit->setObjectName(QStringLiteral("TarihineEdit"));
    TarihineEdit->setGeometry(88, 64, 121, 21);

    // The box lies over the frame's top edge and reads as its heading.
    YedekBox = new QCheckBox(QStringLiteral("Cihazlardan yedekleri a&l"), page);
    YedekBox->setObjectName(QStringLiteral("YedekBox"));
    YedekBox->setProperty("styleRole", QStringLiteral("label"));
    YedekBox->setGeometry(32, 113, 161, 23);
    YedekBox->raise();
    connect(YedekBox, &QCheckBox::toggled, TarihSecimBox, &QWidget::setVisible);

    KayitSilbox =
        new QCheckBox(QStringLiteral("Aktarımdan sonra cihazdaki kayıtlar silinsin"), page);
    KayitSilbox->setObjectName(QStringLiteral("KayitSilbox"));
    KayitSilbox->setProperty("styleRole", QStringLiteral("label"));
    KayitSilbox->setGeometry(8, 240, 321, 23);
    KayitSilbox->setVisible(false);

    QLabel* inHandLabel = label(
        page, "AyniAndaLabel", QStringLiteral("Aynı anda okunan cihaz &sayısı"), {9, 232, 180, 19});
    AyniAndaEdit = new QSpinBox(page);
    AyniAndaEdit->setObjectName(QStringLiteral("AyniAndaEdit"));
    AyniAndaEdit->setGeometry(190, 231, 55, 21);
    AyniAndaEdit->setRange(1, kEnCokAyniAnda);
    AyniAndaEdit->setValue(context_.AyniAndaCihaz);
    inHandLabel->setBuddy(AyniAndaEdit);
    AyniAndaEdit->setToolTip(
        QStringLiteral("Aktarımda aynı anda bağlanılan cihaz sayısı; aynı COM portundaki ya da "
                       "USB'deki cihazlar yine sırayla okunur"));
    // Saved at once, as every setting of the page.
    connect(AyniAndaEdit, &QSpinBox::valueChanged, this, [this](int value) {
        if (value == context_.AyniAndaCihaz) return;
        runGuarded(*ui_, [&] {
            KaydetInt(context_, kAyarlarSection, kAyniAndaCihazKey, value);
            context_.AyniAndaCihaz = value;
        });
    });

    // Read when the page is shown, never before the start-up has said its message.
    OtomatikAktarimKutusu = new OtomatikAktarimBox(context_, *ui_, page);
    OtomatikAktarimKutusu->setGeometry(255, 132, 196, 144);
    // Not during a command: what it may say would open inside a terminal call's wait; it is
    // read when the command has ended.
    connect(Sayfalar, &QTabWidget::currentChanged, this, [this](int index) {
        if (Sayfalar->widget(index)->objectName() == QLatin1String("AyarTab") && !commandRunning_)
            OtomatikAktarimKutusu->load();
    });

    PersonelKayitButon = button(page, "PersonelKayitButon", QStringLiteral("&Personel Kayıtları"),
                                {264, 280, 185, 33});
    PersonelKayitButon->setEnabled(false);  // until the personnel window is set
    connect(PersonelKayitButon, &QPushButton::clicked, this, [this] {
        if (!personelForm_) return;
        if (QDialog* personelForm = personelForm_()) personelForm->exec();
        PersonelKayitButon->setFocus();  // where the operator was, not nowhere
    });
    componentCommands_.push_back(PersonelKayitButon);
    scroll->setWidget(content);
}

void TAnaForm::setTabOrderOfControls() {
    // Tab walks the controls of the page in front in reading order, then "Kapat".
    std::vector<QWidget*> chain{
        Sayfalar->tabBar(), CihazAktarimGrid, AktarButon,        DurdurButon,   CihazArama->edit(),
        CihazGrid,          CihazEkleButon,   CihazDuzenleButon, CihazSilButon, TestButon,
        YetkiliSilButon,    YedekSilButon,    ZamanAyarButon,    AdresEdit,     AdresKaydetButon,
        DegistirButon,      YedekBox,         TarihindenEdit,    TarihineEdit,  AyniAndaEdit};
    for (QWidget* w : OtomatikAktarimKutusu->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (w->focusPolicy() & Qt::TabFocus) chain.push_back(w);
    chain.insert(chain.end(), {PersonelKayitButon, cxButton1});
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

bool TAnaForm::shownDeviceChosen() {
    if (CihazGrid->currentIndex().isValid() || context_.DataModul.CihazTable.rowCount() == 0)
        return true;  // an empty list: the command says so itself
    ui_->showMessage("Listede seçili cihaz yok: aramayı değiştirin ya da bir cihaz seçin.");
    return false;
}

void TAnaForm::setPersonelForm(std::function<QDialog*()> make) {
    personelForm_ = std::move(make);
    PersonelKayitButon->setEnabled(personelForm_ != nullptr && !context_.TransferRunning);
}

void TAnaForm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!event->spontaneous()) AdresKaydetButon->setEnabled(false);
}

void TAnaForm::setCommandsEnabled(bool enabled) {
    for (QWidget* command : componentCommands_) command->setEnabled(enabled);
    PersonelKayitButon->setEnabled(enabled && personelForm_ != nullptr);
    cihazModel_->setReadOnly(!enabled);
    aktarimModel_->setReadOnly(!enabled);
    // What a run reads as it goes (the output file, the backup choice) stays as it began. The
    // schedule's frame is off too: its questions (the account's password) would open inside a
    // terminal call's wait and hold the run, and the folder's lock, until answered.
    if (!enabled) {
        runSettings_.clear();
        for (QWidget* setting :
             std::initializer_list<QWidget*>{AdresEdit, AdresKaydetButon, DegistirButon, YedekBox,
                                             TarihSecimBox, AyniAndaEdit, OtomatikAktarimKutusu})
            if (setting->isEnabled()) {
                setting->setEnabled(false);
                runSettings_.push_back(setting);
            }
    } else {
        for (QWidget* setting : runSettings_) setting->setEnabled(true);
        runSettings_.clear();
    }
}

void TAnaForm::followTransfer() {
    const TransferProgress progress = transferProgress(context_.DataModul.CihazTable);
    AktarimSayacLabel->setText(QString::fromStdString(transferProgressText(progress)));
    // The rows in hand stay in sight, unless the operator has one of them in sight already.
    if (progress.firstInHand < 0 || !aktarimIzleyici_->isActive()) return;
    const QModelIndex first = aktarimModel_->index(progress.firstInHand, 0);
    const QRect shown = CihazAktarimGrid->viewport()->rect();
    if (!shown.intersects(CihazAktarimGrid->visualRect(first)))
        CihazAktarimGrid->scrollTo(first, QAbstractItemView::PositionAtTop);
}

void TAnaForm::requestStop(const char* by) {
    stopRequested_ = true;
    transfer_->stop(by);
    DurdurButon->setText(kDurduruluyor);
    DurdurButon->setEnabled(false);
}

template <typename Command, typename Finished>
void TAnaForm::runCommand(Command&& command, Finished&& finished) {
    if (!beginCommand()) return;
    runGuarded(*ui_, command);
    endCommand(finished);
}

template <typename Command>
void TAnaForm::runCommand(Command&& command) {
    runCommand(std::forward<Command>(command), [] {});
}

bool TAnaForm::beginCommand() {
    if (commandRunning_) return false;
    // The terminal calls leave the window's thread, so the window answers meanwhile: every
    // other command waits, and the grids show without moving the rows the command walks.
    commandRunning_ = true;
    stopRequested_ = false;
    setCommandsEnabled(false);
    return true;
}

template <typename Finished>
void TAnaForm::endCommand(Finished&& finished) {
    setCommandsEnabled(true);
    commandRunning_ = false;
    finished();
    if (Sayfalar->currentWidget()->objectName() == QLatin1String("AyarTab"))
        OtomatikAktarimKutusu->load();
    // Closed only once everything the command had to say was said.
    if (closeAfterCommand_) close();
}

void TAnaForm::AktarButonClick() {
    if (context_.TransferRunning || commandRunning_) return;
    if (YedekBox->isChecked() &&
        (!TarihindenEdit->isValidInput() || !TarihineEdit->isValidInput())) {
        ui_->showMessage(
            "Tarih kutularına tarihi GG.AA.YYYY biçiminde yazın ya da kutuyu boş bırakın.");
        return;
    }
    if (const auto reversed = reversedDateRange(YedekBox->isChecked(), TarihindenEdit->date(),
                                                TarihineEdit->date())) {
        ui_->showMessage(*reversed);
        return;
    }
    DurdurButon->setText(QStringLiteral("D&urdur"));
    DurdurButon->setEnabled(true);
    DurdurButon->setVisible(true);
    ui_->deferMessages();
    beginCommand();
    TransferOptions options;
    // The box is off while the run lasts: what it shows now holds for every device.
    options.yedekAl = [yedekAl = YedekBox->isChecked()] { return yedekAl; };
    options.from = TarihindenEdit->date();
    options.to = TarihineEdit->date();
    options.paralel = context_.AyniAndaCihaz;
    options.controls = controlsInHand_;
    AktarimSayacLabel->clear();
    aktarimIzleyici_->start();
    // A run that touched nothing (no device ticked, said already) has no report to show.
    options.report = [this](const RunReport& report) {
        if (!report.error.empty() || !report.problems.empty() || !report.completed.empty() ||
            !report.recovery.empty() || !report.files.empty())
            showRunReport(this, report);
    };
    const auto ended = [this](TransferThread::Ended end) {
        if (end.error)
            runGuarded(*ui_, [&] {
                try {
                    std::rethrow_exception(end.error);
                } catch (const TransferBusy& busy) {
                    ui_->showMessage(busy.what());  // not a fault: the other run goes on
                }
            });
        endCommand([&] {
            aktarimIzleyici_->stop();
            followTransfer();
            DurdurButon->setVisible(false);
            transferFinished(end.outcome);
        });
    };
    try {
        transfer_->start(std::move(options), ended);
    } catch (...) {
        ended({std::nullopt, std::current_exception()});
    }
}

void TAnaForm::transferFinished(const std::optional<TransferOutcome>& outcome) {
    // The run has ended and released the folder's lock: what it had to say is said now.
    ui_->sayDeferred();
    if (outcome && !outcome->backupError.empty())
        ui_->showError(withFullStop(outcome->backupError));
}

void TAnaForm::TestButonClick() {
    runCommand([&] { BaglantiTest(cc_, context_.DataModul.CihazTable, *ui_); });
}

void TAnaForm::showDeviceDialog() {
    TCihazForm dialog(context_, *ui_, this);  // created for each use, released after it
    dialog.exec();
}

void TAnaForm::CihazEkleButonClick() {
    runGuarded(*ui_, [&] {
        startNewDevice(context_);
        showDeviceDialog();
    });
}

void TAnaForm::CihazDuzenleButonClick() {
    runGuarded(*ui_, [&] {
        startEditDevice(context_);
        showDeviceDialog();
    });
}

void TAnaForm::CihazSilButonClick() {
    runGuarded(*ui_, [&] { deleteDevice(context_, *ui_); });
}

void TAnaForm::YetkiliSilButonClick() {
    runCommand([&] { CihazSifreSil(cc_, context_.DataModul.CihazTable, *ui_); });
}

void TAnaForm::YedekSilButonClick() {
    runCommand([&] { YedekleriSil(context_, cc_, *ui_); });
}

void TAnaForm::ZamanAyarButonClick() {
    runCommand([&] {
        MemTable& table = context_.DataModul.CihazTable;
        if (!ConnectCurrentDevice(cc_, table)) {
            ui_->showMessage(aboutDevice(currentDeviceName(table), kBaglantiKurulamadi));
            return;
        }
        zamanAyarForm_->AktifMakineNo = table.asInteger("MakineNo");
        zamanAyarForm_->AktifCihaz = currentDeviceName(table);
        zamanAyarForm_->exec();
    });
}

void TAnaForm::closeEvent(QCloseEvent* event) {
    if (commandRunning_ && !closeAfterCommand_) {
        // The run goes on while the operator answers; the window closes when it has ended.
        event->ignore();
        askToCloseAfterRun();
        return;
    }
    if (commandRunning_) {
        event->ignore();
        return;
    }
    runGuarded(*ui_, [&] { saveWindowPlace(context_, placeOf(this)); });
    QWidget::closeEvent(event);
}

void TAnaForm::askToCloseAfterRun() {
    if (closeQuestion_) {
        closeQuestion_->raise();
        return;
    }
    // Only a transfer is a run to stop; another command (a connection test) is waited for.
    closeQuestion_ = new QMessageBox(
        QMessageBox::Warning, QStringLiteral("UYARI"),
        QString::fromUtf8(context_.TransferRunning ? kKapatmaSorusu : kKomutBitinceKapatmaSorusu),
        QMessageBox::Yes | QMessageBox::No, this);
    closeQuestion_->setObjectName(QStringLiteral("KapatmaSorusu"));
    closeQuestion_->setDefaultButton(QMessageBox::No);
    closeQuestion_->setWindowModality(Qt::WindowModal);
    closeQuestion_->setAttribute(Qt::WA_DeleteOnClose);
    connect(closeQuestion_, &QMessageBox::finished, this, [this](int answer) {
        if (answer != QMessageBox::Yes) return;
        if (!commandRunning_) {
            close();  // the run ended while the question was open
            return;
        }
        closeAfterCommand_ = true;
        requestStop(kKapatmaIle);
    });
    closeQuestion_->open();
}

void TAnaForm::DegistirButonClick() {
    const auto chosen = ui_->chooseOutputFile(context_.OutputFilePath);
    if (!chosen || chosen->empty()) return;
    AdresEdit->setText(QString::fromStdString(*chosen));
    takeOutputPath();
}

void TAnaForm::AdresKaydetButonClick() {
    if (AdresEdit->text().isEmpty()) return;
    takeOutputPath();
}

void TAnaForm::takeOutputPath() {
    runGuarded(*ui_, [&] { changeOutputFile(context_, AdresEdit->text().toStdString(), *ui_); });
    // The box shows the path in force, which is the saved one: nothing is left to save.
    showOutputPath();
    AdresKaydetButon->setEnabled(false);
}

void TAnaForm::showOutputPath() {
    AdresEdit->setText(QString::fromStdString(context_.OutputFilePath));
    const auto note = scheduledRunReachNote(context_.OutputFilePath);
    AgSurucuLabel->setText(note ? QString::fromStdString(*note) : QString());
    AgSurucuLabel->setVisible(note.has_value());
}

}  // namespace kestrova
