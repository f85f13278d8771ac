#pragma once
// Windows that fit the screen they open on, at any scale: a window larger than the screen's
// free area is made smaller, and one that lies partly off it is moved on, title bar included.

#include <QRect>
#include <QWidget>
#include <optional>

#include "program/WindowPlace.h"

namespace kestrova {

// The frame geometry a window of `frame` takes to lie within `available`: as small as needed
// (never below `minimum`) and moved as little as needed, its top edge always on the screen.
QRect fittedFrame(QRect frame, QSize minimum, QRect available);

// Fits `window` to its screen now: its size, and its place unless `move` is false.
void fitToScreen(QWidget* window, bool move = true);
// Fits `window` to its screen each time it is shown.
void keepOnScreen(QWidget* window);

// Puts a main window where `saved` says when that lies wholly on a screen, title bar included;
// else in the middle of the primary screen (at the saved size when it fits there).
void placeWindow(QWidget* window, const std::optional<WindowPlace>& saved);
// Where the window is now, as placeWindow takes it (its size before it was maximised).
WindowPlace placeOf(const QWidget* window);

}  // namespace kestrova
