/*
 * Shows a run's report in one dialog that is reused for as long as its parent lives. The first
 * call builds it as a child of the parent; later calls find it again by its object name and
 * overwrite its texts. The names given while building are the keys of the later lookups, so the
 * two must change together. Closing only hides the dialog, which leaves it there for the next
 * report.
 */
#include "widgets/RunReportDialog.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include "transfer/RunReport.h"

namespace kestrova {
namespace {

QDialog* createDialog(QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("AktarimRaporuForm"));
    dialog->setWindowTitle(QStringLiteral("Aktarım Raporu"));
    dialog->setModal(false);
    auto* summary = new QLabel(dialog);
    summary->setObjectName(QStringLiteral("SonucLabel"));
    summary->setWordWrap(true);
    auto* text = new QPlainTextEdit(dialog);
    text->setObjectName(QStringLiteral("RaporMemo"));
    text->setReadOnly(true);
    text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    auto* close = new QPushButton(QStringLiteral("&Kapat"), dialog);
    close->setObjectName(QStringLiteral("KapatButon"));
    QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::close);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(summary);
    layout->addWidget(text, 1);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
    dialog->resize(620, 380);
    return dialog;
}

}  // namespace

void showRunReport(QWidget* parent, const RunReport& report) {
    // The parent must not be null: it is searched here and owns the dialog. Only its direct
    // children count, so a dialog of that name deeper down is not taken.
    auto* dialog = parent->findChild<QDialog*>(QStringLiteral("AktarimRaporuForm"),
                                               Qt::FindDirectChildrenOnly);
    if (!dialog) dialog = createDialog(parent);
    // A run error counts as one more problem: two problems and an error give 3, and anything above
    // 0 turns the summary red.
    const std::size_t problems = report.problems.size() + (report.error.empty() ? 0 : 1);
    auto* summary = dialog->findChild<QLabel*>(QStringLiteral("SonucLabel"));
    summary->setText(QString::fromStdString(report.summary));
    summary->setStyleSheet(problems > 0 ? QStringLiteral("color: #b00000; font-weight: bold")
                                        : QStringLiteral("font-weight: bold"));
    auto* text = dialog->findChild<QPlainTextEdit*>(QStringLiteral("RaporMemo"));
    text->setPlainText(QString::fromStdString(runReportText(report)));
    text->verticalScrollBar()->setValue(0);  // the problems, which come first
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

}  // namespace kestrova
