#pragma once
// Modal dialogs block the test's call; the test says beforehand what to do in the next one.

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

namespace kestrova::test {

// Runs `act` on the next modal dialog as soon as it is shown (the one of that object name, when
// a name is given). Waits up to half a minute: under Wine a dialog takes seconds to appear.
// A helper whose test has ended stops, so that it never acts on a later test's dialog.
inline void onNextModal(std::function<void(QWidget*)> act, QString name = {}, int triesLeft = 3000,
                        QByteArray test = QTest::currentTestFunction()) {
    QTimer::singleShot(10, [act = std::move(act), name, triesLeft, test]() mutable {
        if (test != QTest::currentTestFunction()) return;
        QWidget* modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible() && (name.isEmpty() || modal->objectName() == name)) {
            act(modal);
            // A failed check returns from `act` early: the dialog is closed, so that the test
            // reports the failure instead of waiting for the dialog.
            if (QTest::currentTestFailed() && QApplication::activeModalWidget() == modal)
                modal->close();
        } else if (triesLeft > 0) {
            onNextModal(std::move(act), name, triesLeft - 1, test);
        }
    });
}

}  // namespace kestrova::test
