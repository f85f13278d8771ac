#pragma once
// Window commands run guarded: an error that a command raises ends it and is shown in the
// standard error box, and the window goes on.

#include <QBoxLayout>
#include <QPushButton>

#include "program/Ui.h"
#include "support/Error.h"

namespace kestrova {

template <typename Command>
void runGuarded(Ui& ui, Command&& command) {
    try {
        command();
    } catch (const Error& e) {
        ui.showError(withFullStop(e.what()));
    }
}

// A dialog's button row: one button on the left, one on the right.
inline QHBoxLayout* buttonRow(QPushButton* left, QPushButton* right) {
    auto* row = new QHBoxLayout;
    row->addWidget(left);
    row->addStretch();
    row->addWidget(right);
    return row;
}

}  // namespace kestrova
