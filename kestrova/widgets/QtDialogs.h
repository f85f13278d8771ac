#pragma once
// The Ui of the window program over Qt's standard boxes: plain messages, the "UYARI" Yes/No
// question (warning icon, Yes as the default), the standard error box, the file dialog and the
// progress of long commands.
// Repainting and pending events are the windows' own business (see TAnaForm).

#include <QPointer>
#include <QProgressDialog>
#include <QWidget>

#include "program/Ui.h"

namespace kestrova {

class QtDialogs : public Ui {
  public:
    explicit QtDialogs(QWidget* parent = nullptr) : parent_(parent) {}
    void setParent(QWidget* parent) { parent_ = parent; }

    void showMessage(const std::string& text) override;
    bool confirm(const std::string& caption, const std::string& text) override;
    bool confirmDefaultNo(const std::string& caption, const std::string& text) override;
    Answer askYesNoCancel(const std::string& caption, const std::string& text) override;
    void showError(const std::string& text) override;
    void processEvents() override;
    void repaint() override {}
    std::optional<std::string> chooseOutputFile(const std::string& currentFile) override;
    // A modal progress dialog with "İptal", repainted and answering at every step.
    void showProgress(const std::string& text, std::int64_t done, std::int64_t total) override;
    bool cancelled() override;
    void endProgress() override;

    // The output file dialog's title and filter.
    static const QString kCiktiDosyasiBasligi;
    static const QString kCiktiDosyasiSuzgeci;

  private:
    QPointer<QWidget> parent_;
    QPointer<QProgressDialog> progress_;
};

}  // namespace kestrova
