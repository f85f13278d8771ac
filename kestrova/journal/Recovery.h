#pragma once
// Finishing what a transfer that was cut off (a kill, a power cut, a full disk, a broken line)
// left of one device, from its entry (DeviceJournal.h); RunProtocol (RunProtocol.h) decides the
// order and keeps the files.
//
// Taken: the device's lines are in its spool; each file that does not have them yet gets them
// by placeLines (LinePlacement.h), which never removes a byte the transfer did not write. Lines
// that are nowhere in a file that was emptied, shortened or replaced since (or in an output file
// the operator has changed since) go into a file of their own beside it,
// "<name>-kurtarilan-<entry><extension>", which the report names with their count. A damaged
// spool gives what it still holds of the device's lines, and the report says how many it lost.
// Begun: the terminal may have marked records as read that no file holds; they are read again
// from its whole log (without marking), through the device list's current connection settings,
// spooled, and then placed as above.

#include <optional>
#include <string>

#include "device/DeviceControl.h"
#include "journal/DeviceJournal.h"

namespace kestrova {

class RunProtocol;

struct EntryRecovery {
    std::string report;            // for the operator and the run log
    bool linesOutside = false;     // some of the device's lines are in no file the run writes
    std::int64_t outputLines = 0;  // lines it appended to the output file now
};

// Finishes the entry; the entry and its spool are gone then. Throws Error with a text that names
// the device, what is kept where and what to do, when it cannot be finished now (a terminal not
// reached, a file that cannot be written or that still waits for another entry's lines); the
// entry then stays, with what was done so far, for the next run.
// `outputPath`: the output file the program uses now. `current`: the device's row now.
EntryRecovery recoverEntry(DeviceControl& cc, DeviceJournal& journal, RunProtocol& protocol,
                           const std::string& outputPath,
                           const std::optional<DeviceTransferItem>& current);

// The name of the device as messages give it: "'Giriş Kapısı' (7)".
std::string deviceName(const DeviceTransferItem& item);

// How the device is reached, as the operator set it: "192.168.1.201:5005", "COM3", "USB".
std::string connectionText(const DeviceTransferItem& item);

// Connects the component to the item's terminal by its connection type; false when it cannot
// (or the type is none of 1 to 3, without a component call).
bool connectTransferItem(DeviceControl& cc, const DeviceTransferItem& item);

}  // namespace kestrova
