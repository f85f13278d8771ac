/*
 * Gives the whole application its look and the Turkish texts of Qt's own widgets. The style sheet
 * is one constant string set on the application, so it reaches every window without each one
 * asking for it. Its rules find widgets by class, by object name or by a dynamic property, so
 * renaming a widget or leaving out its property silently drops its styling.
 */
#include "widgets/Style.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QTranslator>

namespace kestrova {

QString kestrovaStyleSheet() {
    // A default button that has the focus matches the default, focus and combined rules; the
    // combined one is the most specific and wins, giving a solid blue border. The styleRole and
    // invalid selectors read dynamic properties, and Qt does not restyle a widget by itself when
    // such a property changes later.
    return QStringLiteral(R"(
QPushButton {
    background: #D3E7D3; color: black; font: bold 13px "MS Sans Serif";
    border: 1px solid #8FAF8F; border-radius: 2px; padding: 2px 6px;
}
QPushButton:hover { background: #C0DCC0; }
QPushButton:default { border: 2px solid #2F6F2F; }
QPushButton:focus { border: 2px dashed #1F4FA0; }
QPushButton:default:focus { border: 2px solid #1F4FA0; }
QPushButton:disabled { color: #8A8A8A; }
QLabel[styleRole="label"], QCheckBox[styleRole="label"] {
    font: bold 12px Arial; color: rgb(102, 102, 102);
}
QCheckBox[styleRole="label"] { background: #BDD9D2; }
QLineEdit {
    font: 11px Tahoma; background: white;
    border: 1px solid #7F9DB9; border-right: 2px solid #9AA7B4; border-bottom: 2px solid #9AA7B4;
}
QLineEdit:focus { border: 2px solid red; }
QLineEdit[invalid="true"] { background: #FFE4E1; }
QTabBar::tab {
    width: 150px; height: 32px; font: bold 15px Arial; color: teal;
    background: #EEF3F3; border: 1px solid #A9C1BC; border-bottom: none;
}
QTabBar::tab:selected { background: white; }
QTableView { font: bold 11px Arial; color: teal; gridline-color: #C9D6D3; border: 1px solid #8FA9A3; }
QTableView:focus { border: 2px solid #1F4FA0; }
QTabBar::tab:focus { text-decoration: underline; }
QHeaderView::section { font: bold 11px Arial; color: teal; padding: 2px; }
QWidget#AktarimTab { background: #E0ECFE; }
QWidget#CihazTab, QWidget#AyarTab { background: #BDD9D2; }
QGroupBox#TarihSecimBox, QGroupBox#OtomatikAktarimBox {
    border: 1px solid #8FA9A3; margin-top: 10px; background: transparent;
}
QLabel#SonAktarimLabel { font: 10px Tahoma; color: rgb(70, 70, 70); }
)");
}

void applyKestrovaLook(QApplication& app) {
    app.setStyleSheet(kestrovaStyleSheet());
    app.setWindowIcon(QIcon(QStringLiteral(":/kestrova.png")));
    // Qt's own Turkish texts: those built into the program, else the installed Qt's.
    auto* translator = new QTranslator(&app);
    // The second load is tried only when the first fails. When both fail nothing is installed and
    // Qt's texts stay untranslated. The application owns the translator, which must outlive this
    // function to be used.
    if (translator->load(QStringLiteral(":/translations/qtbase_tr.qm")) ||
        translator->load(QLocale(QLocale::Turkish), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(translator);
}

}  // namespace kestrova
