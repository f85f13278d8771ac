/*
 * Checks and converts whole numbers typed as plain digits, and keeps "empty" apart from 0 in a
 * spin box. The box's emptiness lives in its own flag, because a spin box always has a number
 * underneath; each path that changes the text must keep that flag true to it.
 */
#include "widgets/NumberEditors.h"

#include <QLineEdit>
#include <climits>

namespace kestrova {

QValidator::State NumberValidator::validate(QString& input, int&) const {
    if (input.isEmpty()) return Acceptable;
    int start = 0;
    if (input[0] == QLatin1Char('-')) {
        if (minimum_ >= 0) return Invalid;
        start = 1;
    }
    if (input.size() == start) return Intermediate;
    // Ten digits hold any 32-bit value, signed or unsigned, and keep the conversion below from
    // overflowing.
    if (input.size() - start > 10) return Invalid;
    for (int i = start; i < input.size(); ++i)
        if (input[i] < QLatin1Char('0') || input[i] > QLatin1Char('9')) return Invalid;
    const qint64 value = input.toLongLong();
    // Out of range is refused at once: with a maximum of 32767, the 8 typed after 3276 is not
    // taken.
    return value < minimum_ || value > maximum_ ? Invalid : Acceptable;
}

QValidator::State DigitsValidator::validate(QString& input, int&) const {
    for (const QChar c : input)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return Invalid;
    return Acceptable;
}

std::optional<qint64> numberOfText(const QString& text) {
    if (text.trimmed().isEmpty()) return std::nullopt;
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);  // C rules, not the locale's
    if (!ok) return std::nullopt;
    return value;
}

NumberBox::NumberBox(QWidget* parent) : QSpinBox(parent) {
    setLocale(QLocale::c());
    setRange(INT_MIN, INT_MAX);
    setValue(0);
    lineEdit()->clear();
    // textEdited reports only the user's typing, so setEmpty() and setNumber() set the flag
    // themselves.
    connect(lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { empty_ = text.trimmed().isEmpty(); });
}

void NumberBox::setEmpty() {
    // Set before setValue(), which asks textFromValue() for the text.
    empty_ = true;
    setValue(0);
    lineEdit()->clear();
}

void NumberBox::setNumber(int value) {
    empty_ = false;
    setValue(value);
    lineEdit()->setText(textFromValue(value));
}

void NumberBox::stepBy(int steps) {
    if (empty_) {
        setNumber(0);
        return;
    }
    QSpinBox::stepBy(steps);
}

QString NumberBox::textFromValue(int value) const {
    return empty_ ? QString() : QString::number(value);
}

QValidator::State NumberBox::validate(QString& input, int& position) const {
    return NumberValidator(INT_MIN, INT_MAX, nullptr).validate(input, position);
}

int NumberBox::valueFromText(const QString& text) const {
    const auto number = numberOfText(text);
    // Text that is no number leaves the value as it was.
    return number ? static_cast<int>(*number) : value();
}

}  // namespace kestrova
