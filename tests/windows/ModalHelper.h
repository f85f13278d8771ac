#pragma once
// Modal dialogs block the test's call; the test says beforehand what to do in the next one.

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kestrova::test {

// Runs `act` on the next modal dialog as soon as it is shown (the one of that object name, when
// a name is given).
inline void onNextModal(std::function<void(QWidget*)> act, QString name = {}, int triesLeft = 300) {
    QTimer::singleShot(10, [act = std::move(act), name, triesLeft]() mutable {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && (name.isEmpty() || modal->objectName() == name)) {
            act(modal);
        } else if (triesLeft > 0) {
            onNextModal(std::move(act), name, triesLeft - 1);
        }
    });
}

}  // namespace kestrova::test
