#pragma once
// Window commands run guarded: whatever a command throws ends it and is shown in the standard
// error box, and the window goes on; nothing reaches the event loop (that would end the
// program).

#include <QBoxLayout>
#include <QPushButton>
#include <exception>
#include <string>

#include "program/Ui.h"
#include "support/Error.h"

namespace kestrova {

template <typename Command>
void runGuarded(Ui& ui, Command&& command) {
    try {
        command();
    } catch (const Error& e) {
        ui.showError(withFullStop(e.what()));
    } catch (const std::exception& e) {
        ui.showError(withFullStop(std::string("Beklenmeyen hata: ") + e.what()));
    } catch (...) {
        ui.showError("Beklenmeyen bir hata oluştu.");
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
