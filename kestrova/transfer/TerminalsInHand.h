#pragma once
// Several terminals of a transfer run in hand at once. Each is read on a thread of its own with
// a control of its own (made there; on Windows a control in a host process of its own, so that
// one that crashes or hangs takes only its terminal), into its spool, where its records are
// safe as soon as they are taken. Terminals on one COM port, the USB link or one network
// address are never in hand together. The run's thread alone shows the rows, asks the operator
// and places the lines: in the device list's order, each device's whole, through the files'
// append objects, so the files are byte for byte what reading one at a time gives.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/MemTable.h"
#include "device/DeviceControl.h"
#include "program/Ui.h"
#include "transfer/DeviceSteps.h"

namespace kestrova {

// Makes the control of one terminal in hand, on the thread that will use it. Throws Error.
using ControlMaker = std::function<std::unique_ptr<DeviceControl>()>;

// What the devices share of a link: terminals with the same text are never read together (empty:
// a device that is never connected).
std::string linkOf(const DeviceTransferItem& item);

struct InHandRun {
    RunFiles& files;
    MemTable& table;  // the device table, written on the run's thread only
    Ui& ui;
    TransferOutcome& outcome;
    // The "Cihazlardan yedekleri al" box, read on the run's thread as each device starts.
    std::function<bool()> yedekAl;
    // Settles a device without its terminal (a refused row, one waiting for its earlier entry)
    // and returns true, or returns false for a device to read.
    std::function<bool(DeviceTransferItem&)> settle;
};

// Reads the outcome's devices with up to `count` terminals in hand, places their lines in order
// and sets their rows. Ends when every device is settled, or after an error (thrown once the
// terminals in hand are let go; the devices read but not placed keep their entries), a backup
// file that failed (`stopAfter`) or the operator's stop: devices not started are left without a
// status for the first two, "Aktarım durduruldu" for the last.
void transferInHand(InHandRun& run, int count, const ControlMaker& make, bool& stopAfter);

}  // namespace kestrova
