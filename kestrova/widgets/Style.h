#pragma once
// The look of the program, held in one style sheet: button colours and hover colour, the label
// style, the editor style with its red focus border, the grids and the page tabs.

#include <QString>

class QApplication;

namespace kestrova {

QString kestrovaStyleSheet();
// Sets the style sheet and loads the Turkish texts of Qt's standard buttons ("Evet", "Hayır").
void applyKestrovaLook(QApplication& app);

}  // namespace kestrova
