#include "widgets/QtDialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QTreeView>
#include <QWidget>

#include "support/Text.h"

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

const QString QtDialogs::kCiktiDosyasiBasligi = QStringLiteral("Hareketlerin aktarılacağı dosya");
const QString QtDialogs::kCiktiDosyasiSuzgeci =
    QStringLiteral("Metin dosyaları (*.txt);;Tüm dosyalar (*)");

void QtDialogs::showMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Kestrova"), shown(text), QMessageBox::Ok,
                    parent_);
    box.exec();
}

namespace {

bool ask(QWidget* parent, const std::string& caption, const std::string& text,
         QMessageBox::StandardButton defaultButton) {
    QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), shown(text),
                    QMessageBox::Yes | QMessageBox::No, parent);
    box.setDefaultButton(defaultButton);
    return box.exec() == QMessageBox::Yes;
}

}  // namespace

bool QtDialogs::confirm(const std::string& caption, const std::string& text) {
    return ask(parent_, caption, text, QMessageBox::Yes);
}

bool QtDialogs::confirmDefaultNo(const std::string& caption, const std::string& text) {
    return ask(parent_, caption, text, QMessageBox::No);
}

Ui::Answer QtDialogs::askYesNoCancel(const std::string& caption, const std::string& text) {
    QMessageBox box(QMessageBox::Question, QString::fromStdString(caption), shown(text),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent_);
    box.setDefaultButton(QMessageBox::Yes);
    box.setEscapeButton(QMessageBox::Cancel);
    switch (box.exec()) {
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            return Answer::Cancel;
    }
}

void QtDialogs::showError(const std::string& text) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Kestrova"), shown(text), QMessageBox::Ok,
                    parent_);
    box.exec();
}

void QtDialogs::processEvents() {
    QApplication::processEvents();
    // A page chosen meanwhile is painted now, not at the next turn (a device may take minutes).
    if (QWidget* window = QApplication::activeWindow()) window->repaint();
}

namespace {

// The kinds of the entries in Turkish, where Qt's own dialog is shown (a platform without a
// dialog of its own); Qt's Turkish translation leaves "Folder" in English.
class TurkishFileKinds : public QFileIconProvider {
  public:
    QString type(const QFileInfo& info) const override {
        if (info.isRoot()) return QStringLiteral("Sürücü");
        if (info.isDir()) return QStringLiteral("Klasör");
        const QString suffix = info.suffix();
        return suffix.isEmpty() ? QStringLiteral("Dosya") : suffix.toUpper() + " dosyası";
    }
};

}  // namespace

std::optional<std::string> QtDialogs::chooseOutputFile(const std::string& currentFile) {
    // A save-style dialog: the output file may not exist yet (the transfer creates it), and an
    // existing one is only chosen, never overwritten, so no question about replacing it.
    const QFileInfo current(QDir::fromNativeSeparators(QString::fromStdString(currentFile)));
    QFileDialog dialog(parent_, kCiktiDosyasiBasligi, current.absolutePath(), kCiktiDosyasiSuzgeci);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.selectFile(current.fileName());
    TurkishFileKinds kinds;
    dialog.setIconProvider(&kinds);
    // Qt's own dialog: once a folder is read its columns are as wide as what they show.
    auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (auto* files = dialog.findChild<QFileSystemModel*>(); files && details)
        QObject::connect(files, &QFileSystemModel::directoryLoaded, details, [details] {
            for (int column = 0; column < details->model()->columnCount(); ++column)
                details->resizeColumnToContents(column);
        });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    const QString chosen = dialog.selectedFiles().constFirst();
    if (chosen.isEmpty()) return std::nullopt;
    return QDir::toNativeSeparators(chosen).toStdString();
}

void QtDialogs::showProgress(const std::string& text, std::int64_t done, std::int64_t total) {
    if (!progress_) {
        progress_ = new QProgressDialog(parent_);
        progress_->setObjectName(QStringLiteral("IlerlemeForm"));
        progress_->setWindowTitle(QStringLiteral("Kestrova"));
        progress_->setCancelButtonText(QStringLiteral("İ&ptal"));
        progress_->setWindowModality(Qt::WindowModal);
        progress_->setMinimumDuration(0);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
        progress_->setMinimumWidth(320);
    }
    const int scale = total > 0 ? 1000 : 0;  // 0: a busy bar for a count not known
    progress_->setMaximum(scale);
    progress_->setValue(total > 0 ? static_cast<int>(done * scale / total) : 0);
    progress_->setLabelText(QString::fromStdString(
        text + ": " + withThousands(done) + (total > 0 ? " / " + withThousands(total) : "")));
    progress_->show();
    QApplication::processEvents();
}

bool QtDialogs::cancelled() {
    return progress_ && progress_->wasCanceled();
}

void QtDialogs::endProgress() {
    delete progress_.data();
}

}  // namespace kestrova
