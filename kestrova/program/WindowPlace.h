#pragma once
// Where the main window was when it was last closed, kept per program folder in Ayarlar.ini
// (section "Pencere", key "AnaPencere": left, top, width, height and 1 when maximised).

#include <optional>

#include "program/ProgramContext.h"

namespace kestrova {

struct WindowPlace {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    bool maximized = false;
    bool operator==(const WindowPlace&) const = default;
};

// The place saved last; no value when none was saved or the entry cannot be read as one.
// Throws as SettingsFile::readString.
std::optional<WindowPlace> readWindowPlace(const ProgramContext& context);
// Throws the settings-write error.
void saveWindowPlace(const ProgramContext& context, const WindowPlace& place);

}  // namespace kestrova
