#pragma once
// Modal dialogs block the test's call; the test says beforehand what to do in the next one.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kestrova::test {

// Runs `act` on the next modal dialog as soon as it is shown.
inline void onNextModal(std::function<void(QWidget*)> act, int triesLeft = 200) {
    QTimer::singleShot(10, [act = std::move(act), triesLeft]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            act(modal);
        } else if (triesLeft > 0) {
            onNextModal(std::move(act), triesLeft - 1);
        }
    });
}

}  // namespace kestrova::test
