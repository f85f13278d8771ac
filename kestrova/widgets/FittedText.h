#pragma once
// A text made to fit a fixed place: wrapped at word boundaries into the lines that the place
// holds, its last shown line ending in "…" when the rest has no room (the whole text belongs
// in a tool tip then).

#include <QFont>
#include <QSize>
#include <QString>

namespace kestrova {

// `text` as it fits in `room` in `font`: its lines ("\n" starts a new one) wrapped, no line cut
// through the middle of its height, and "…" at the end of the last line when text is left out.
QString fittedText(const QString& text, const QFont& font, QSize room);

}  // namespace kestrova
