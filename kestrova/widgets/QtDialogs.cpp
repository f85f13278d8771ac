#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace kestrova {
namespace {

// A message's lines may be parted by a lone carriage return, which a Qt box does not break on.
QString shown(const std::string& text) {
    QString result = QString::fromStdString(text);
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return result;
}

}  // namespace

void QtDialogs::showMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kestrova"), shown(text), QMessageBox::Ok,
                    parent_);
    box.exec();
}

bool QtDialogs::confirm(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), shown(text),
                    QMessageBox::Yes | QMessageBox::No, parent_);
    box.setDefaultButton(QMessageBox::Yes);
    return box.exec() == QMessageBox::Yes;
}

void QtDialogs::showError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kestrova"), shown(text), QMessageBox::Ok,
                    parent_);
    box.exec();
}

void QtDialogs::processEvents() {
    QApplication::processEvents();
}

std::optional<std::string> QtDialogs::chooseOpenFile(const std::string& initialFolder) {
    const QString chosen =
        QFileDialog::getOpenFileName(parent_, QString(), QString::fromStdString(initialFolder));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

}  // namespace kestrova
