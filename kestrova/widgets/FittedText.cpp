#include "widgets/FittedText.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

namespace kestrova {

QString fittedText(const QString& text, const QFont& font, QSize room) {
    const QFontMetrics metrics(font);
    const int most = std::max(1, room.height() / metrics.lineSpacing());
    QStringList lines;
    QString left;  // the text that found no line of its own
    const QStringList paragraphs = text.split(QLatin1Char('\n'));
    for (qsizetype p = 0; p < paragraphs.size(); ++p) {
        QTextLayout layout(paragraphs[p], font);
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(room.width());
            const QString part = paragraphs[p].mid(line.textStart(), line.textLength()).trimmed();
            if (lines.size() < most)
                lines.append(part);
            else
                left += QLatin1Char(' ') + part;
        }
        layout.endLayout();
        if (paragraphs[p].isEmpty() && lines.size() < most) lines.append(QString());
        if (lines.size() >= most && p + 1 < paragraphs.size())
            left += QLatin1Char(' ') + paragraphs.mid(p + 1).join(QLatin1Char(' '));
        if (lines.size() >= most) break;
    }
    if (!left.trimmed().isEmpty())
        // The next word had no room on the last line: with it the line is too long, and ends
        // in "…".
        lines.last() = metrics.elidedText(lines.last() + QLatin1Char(' ') + left.trimmed(),
                                          Qt::ElideRight, room.width());
    return lines.join(QLatin1Char('\n'));
}

}  // namespace kestrova
