/*
 * Refuses text while it is being typed: the validator answers Invalid, never Intermediate, so the
 * line edit drops the change at once. The edit owns its validator.
 */
#include "widgets/TableTextValidator.h"

#include "support/Cp1254.h"

namespace kestrova {

QValidator::State TableTextValidator::validate(QString& input, int&) const {
    if (input.contains(QLatin1Char('\t')) || input.contains(QLatin1Char('\r')) ||
        input.contains(QLatin1Char('\n')))
        return Invalid;
    return fitsCp1254(input.toStdString()) ? Acceptable : Invalid;
}

void limitToColumn(QLineEdit* edit, int width) {
    edit->setMaxLength(width);
    edit->setValidator(new TableTextValidator(edit));
}

}  // namespace kestrova
