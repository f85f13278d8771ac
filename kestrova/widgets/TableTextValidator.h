#pragma once
// Accepts only text that a text column of a table file can hold: no TAB, CR or LF, and only
// characters of the Turkish Windows code page. The column width is the editor's maximum length,
// so nothing is ever cut silently.

#include <QLineEdit>
#include <QValidator>

namespace kestrova {

class TableTextValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString& input, int& position) const override;
};

// Gives a line editor the validator and the column width as its maximum length.
void limitToColumn(QLineEdit* edit, int width);

}  // namespace kestrova
