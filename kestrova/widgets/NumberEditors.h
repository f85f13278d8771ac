#pragma once
// Whole-number editors that take plain digits whatever the system's locale (no thousands
// separators, which would otherwise be taken and stored as another number), and that store
// exactly what they show: an empty editor is an empty cell.

#include <QSpinBox>
#include <QValidator>
#include <optional>

namespace kestrova {

// Plain digits, a leading minus when `minimum` is below 0, within [minimum, maximum].
class NumberValidator : public QValidator {
  public:
    NumberValidator(qint64 minimum, qint64 maximum, QObject* parent)
        : QValidator(parent), minimum_(minimum), maximum_(maximum) {}
    State validate(QString& input, int& position) const override;

  private:
    qint64 minimum_, maximum_;
};

// Plain digits, as many as typed (the value is judged when it is taken).
class DigitsValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

// The number a validated text stands for; none for an empty text (an empty cell).
std::optional<qint64> numberOfText(const QString& text);

// A spin box over the whole 32-bit range whose empty text is an empty cell: the arrows on an
// empty box start from 0, and clearing the box empties the cell.
class NumberBox : public QSpinBox {
  public:
    explicit NumberBox(QWidget* parent = nullptr);
    bool isEmpty() const { return empty_; }
    void setEmpty();
    void setNumber(int value);

  protected:
    void stepBy(int steps) override;
    QString textFromValue(int value) const override;
    QValidator::State validate(QString& input, int& position) const override;
    int valueFromText(const QString& text) const override;

  private:
    bool empty_ = true;
};

}  // namespace kestrova
