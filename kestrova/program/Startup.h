#pragma once
// The start-up of the main window: settings, device table, Data folder and personnel table.

#include <optional>
#include <string>

#include "program/ProgramContext.h"

namespace kestrova {

// Runs the start-up steps in order. An error ends the start-up at its step: the remaining steps
// are skipped and the error's text (ending in a full stop, as the standard error box shows it)
// is returned; the program then goes on with what was done. No value when every step ran.
//
// A missing Cihazlar.Dat is an empty device list and no error (a first start); a device file
// that exists but cannot be read stops the start-up before the personnel table is opened.
std::optional<std::string> runStartup(ProgramContext& context);

// Starts reading Cihazlar.Dat and Data/Personel.PDT, each on a thread of its own, to be taken by
// runStartup where a file is whole and unchanged by then (the window program starts this before
// it builds its windows). Nothing the operator sees changes: runStartup's steps, their order and
// their messages are the same with it and without it.
void startTablePreloads(ProgramContext& context);

// After the start-up's error: for each table that was read only in part and whose original was
// kept, the operator chooses between going on with the rows that were read, saved over the file
// from now on, and ("Hayır", the default) leaving the file as it is: then no change of that list
// is saved until the next start.
void askAboutIncompleteTables(ProgramContext& context, Ui& ui);

}  // namespace kestrova
