#pragma once
// One ticked device of a transfer run, in two steps: reading it (connect, its entry, its records
// into its spool) on the thread that holds its terminal, and placing its lines into the output
// and backup files on the run's thread, in the device list's order. A run with one terminal in
// hand does the two one after the other; one with several reads side by side and places in
// order (TerminalsInHand.h), so that the files are the same either way.

#include <atomic>
#include <exception>
#include <mutex>
#include <optional>
#include <string>

#include "data/MemTable.h"
#include "device/DeviceControl.h"
#include "journal/DeviceJournal.h"
#include "journal/RunProtocol.h"
#include "program/ProgramContext.h"
#include "program/Ui.h"
#include "transfer/DeviceTransferItem.h"
#include "transfer/TransferRules.h"

namespace kestrova {

struct TransferOutcome;

// What the steps of every device share: the run's protocol, used under `lock` (the terminals'
// threads begin and take entries while the run's thread places lines).
struct RunFiles {
    const ProgramContext& context;
    const DateBounds& bounds;
    RunProtocol& protocol;
    std::mutex& lock;
    // Set before the run loads a terminal's records (its files are the run's then).
    std::atomic<bool>& terminalRead;
};

// How a device in hand says how it goes, and what it asks of the run. Called on the thread that
// reads the device.
class DeviceReport {
  public:
    virtual ~DeviceReport() = default;
    // The device's status text (item.Status is set by the caller's implementation).
    virtual void status(DeviceTransferItem& item, const char* text) = 0;
    // item.Percent has changed.
    virtual void progress(DeviceTransferItem& item) = 0;
    // The operator has asked to stop; asked once the terminal is reached, before any record.
    virtual bool stopRequested() = 0;
    // Every device before this one in the run's order has its lines in the files.
    virtual bool itsTurn(const DeviceTransferItem& item) = 0;
    // Waits until every device before this one has written its entry or ended without one, so
    // that entries are written in the run's order (a recovery finishes them in that order);
    // false when the run stops or ends meanwhile: the device is let go unread.
    virtual bool mayBegin(const DeviceTransferItem& item) = 0;
    // The device's entry is written.
    virtual void begun(const DeviceTransferItem& item) = 0;
    // Asked once its entry is written, before its records are loaded: true lets the device go
    // unread (its entry goes), so that a stop waits for no more than the terminals that were
    // loading already. One at a time, a stop waits for the device in hand.
    virtual bool stopBeforeLoad() = 0;
};

// A device that reports on the run's own thread: straight into its row of the device table.
// One at a time, it asks the operator's Ui whether to stop; for the devices it places beside
// others, the run has asked already.
class RowReport : public DeviceReport {
  public:
    RowReport(MemTable& table, Ui& ui, bool asksToStop)
        : table_(table), ui_(ui), asks_(asksToStop) {}
    void status(DeviceTransferItem& item, const char* text) override;
    void progress(DeviceTransferItem& item) override;
    bool stopRequested() override { return asks_ && ui_.cancelled(); }
    bool itsTurn(const DeviceTransferItem&) override { return true; }
    bool mayBegin(const DeviceTransferItem&) override { return true; }
    void begun(const DeviceTransferItem&) override {}
    bool stopBeforeLoad() override { return false; }

  private:
    MemTable& table_;
    Ui& ui_;
    bool asks_;
};

// Closes the component's connection; a failure is left for the next connect to meet.
void disconnectQuietly(DeviceControl& cc) noexcept;

// What reading a device gave.
struct DeviceRead {
    enum class Outcome {
        NotConnected,    // the terminal did not answer the connect (item.Failure may say why)
        Stopped,         // reached, then let go unread: the operator asked to stop
        TerminalFailed,  // it failed before it gave up any record (item.Failure says how)
        // The component's call layer failed before any record was taken (`failure`): with one
        // terminal in hand it ends the run as any error; beside others (each in a host process
        // of its own) it ends only this device.
        ComponentFailed,
        Spooled,   // its lines are durable in its spool and its entry is Taken
        RunEnded,  // a file could not be written: `failure` ends the run
    };
    Outcome outcome = Outcome::NotConnected;
    std::optional<DeviceJournal> journal;  // Spooled
    std::int64_t lines = 0;                // Spooled: how many
    // Spooled: the terminal broke off after giving these lines (its text); the rest waits on
    // it, in the entry.
    std::string brokenOff;
    std::exception_ptr failure;  // RunEnded, ComponentFailed
};

// Connects, writes the device's entry, loads its records and spools their lines, and lets the
// terminal go. Never throws: what happened is in the result and in `item`.
DeviceRead readDevice(RunFiles& run, DeviceControl& cc, DeviceTransferItem& item, bool yedekAl,
                      DeviceReport& report);

// The device's lines go into both files (for a Spooled read), and its row and item say how it
// ended; the outcome counts it. Throws Error (naming the device) when a file could not be
// written: that ends the run, and the device's entry stays for the next one. Sets `stopAfter`
// when a backup file failed while its lines went in: the run reads no further device.
void placeDevice(RunFiles& run, DeviceTransferItem& item, DeviceRead& read,
                 TransferOutcome& outcome, DeviceReport& report, bool& stopAfter);

}  // namespace kestrova
