#pragma once
// Finishing what a transfer that was cut off (a kill, a power cut, a full disk, a broken line)
// left of one device, from its journal entry (see RunJournal.h).
//
// Taken: the device's lines are in its spool; each file that does not have them yet gets them
// by placeLines (LinePlacement.h), which never removes a byte the transfer did not write. Lines
// that cannot be placed with certainty (the file was emptied or written by someone else since,
// or the output file is another one now) go into a file of their own beside the output or
// backup file, "<name>-kurtarilan-<entry><extension>", which the report names.
// Begun: the terminal may have marked records as read that no file holds; they are read again
// from its whole log (without marking), spooled, and then placed as above.

#include <string>

#include "device/DeviceControl.h"
#include "transfer/RunJournal.h"

namespace kestrova {

// Finishes the entry and returns the report for the operator (and the run log); the entry and
// its spool are gone then. Throws Error with a text that names the device, what is kept where
// and what to do, when it cannot be finished now (a terminal not reached, a file that cannot be
// written); the entry then stays, with what was done so far, for the next run.
// `outputPath`: the output file the program uses now. `waitMs`: how long to wait for another
// program folder's transfer that writes the same file.
std::string recoverEntry(DeviceControl& cc, DeviceJournal& journal, const std::string& outputPath,
                         long long waitMs);

// The name of the device as messages give it: "'Giriş Kapısı' (7)".
std::string deviceName(const DeviceTransferItem& item);

}  // namespace kestrova
