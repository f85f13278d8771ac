#pragma once
// Changes of the device list that are saved at once to Cihazlar.Dat.

#include "shell/ProgramContext.h"

namespace kestrova {

// The device table file of the program folder.
std::string cihazlarPath(const ProgramContext& context);

// A tick of the "Seç" column changed: the row is posted and the device table saved.
void commitTickChange(ProgramContext& context);

}  // namespace kestrova
