#pragma once
// A dialog while one of its commands waits on a terminal: the dialog keeps answering (painting,
// scrolling, reading its grids), but its buttons that were on are off and its grids read-only
// until the command has ended (its menu commands too), so that nothing starts under the command
// or moves the rows it walks; a dialog asks isBusy() before it closes.

#include <QAbstractButton>
#include <QAction>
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
        // Menu commands too (a grid's selection menu changes the rows a command walks).
        for (QAction* action : window->findChildren<QAction*>()) {
            const auto* menu = qobject_cast<QWidget*>(action->parent());
            const QWidget* owner = menu ? menu->parentWidget() : nullptr;
            if (owner && owner->window() == window && action->isEnabled()) {
                action->setEnabled(false);
                actionsOff_.emplace_back(action);
            }
        }
        for (MemTableModel* model : models_) model->setReadOnly(true);
    }
    ~BusyWindow() {
        if (window_) window_->setProperty(kBusy, false);
        for (MemTableModel* model : models_) model->setReadOnly(false);
        for (const QPointer<QAbstractButton>& button : turnedOff_)
            if (button) button->setEnabled(true);
        for (const QPointer<QAction>& action : actionsOff_)
            if (action) action->setEnabled(true);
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
    std::vector<QPointer<QAction>> actionsOff_;
};

}  // namespace kestrova
