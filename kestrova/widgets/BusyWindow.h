#pragma once
// A dialog while one of its commands waits on a terminal: the dialog keeps answering (painting,
// scrolling, reading its grids), but its buttons that were on are off and its grids read-only
// until the command has ended, so that no second command starts under the first one; a dialog
// asks isBusy() before it closes.

#include <QAbstractButton>
#include <QPointer>
#include <QVariant>
#include <QWidget>
#include <vector>

#include "widgets/MemTableModel.h"

namespace kestrova {

class BusyWindow {
  public:
    BusyWindow(QWidget* window, std::vector<MemTableModel*> models)
        : window_(window), models_(std::move(models)) {
        window->setProperty(kBusy, true);
        for (QAbstractButton* button : window->findChildren<QAbstractButton*>())
            if (button->window() == window && button->isEnabled()) {
                button->setEnabled(false);
                turnedOff_.emplace_back(button);
            }
        for (MemTableModel* model : models_) model->setReadOnly(true);
    }
    ~BusyWindow() {
        if (window_) window_->setProperty(kBusy, false);
        for (MemTableModel* model : models_) model->setReadOnly(false);
        for (const QPointer<QAbstractButton>& button : turnedOff_)
            if (button) button->setEnabled(true);
    }
    BusyWindow(const BusyWindow&) = delete;
    BusyWindow& operator=(const BusyWindow&) = delete;

    // True while a command of `window` waits on a terminal.
    static bool isBusy(const QWidget* window) { return window->property(kBusy).toBool(); }

  private:
    static constexpr const char* kBusy = "kestrovaBusy";
    QPointer<QWidget> window_;
    std::vector<MemTableModel*> models_;
    std::vector<QPointer<QAbstractButton>> turnedOff_;
};

}  // namespace kestrova
