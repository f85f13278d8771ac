#pragma once
// A date box that can be empty: the operator types a date as GG.AA.YYYY or picks it from a
// calendar; an empty box has no date.

#include <QLineEdit>
#include <optional>

#include "transfer/TransferRules.h"

namespace kestrova {

class DateBox : public QLineEdit {
    Q_OBJECT
  public:
    explicit DateBox(QWidget* parent = nullptr);

    // The date typed or picked; no value when the box is empty. A text that is no date also
    // gives no value and is shown as invalid.
    std::optional<CalendarDate> date() const;
    void setDate(std::optional<CalendarDate> date);
    // True when the box is empty or holds a valid date.
    bool isValidInput() const;

  private:
    void showCalendar();
    void markValidity();
};

}  // namespace kestrova
