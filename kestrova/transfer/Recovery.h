#pragma once
// Finishing the transfer of a run that died (a kill, a power cut, a full disk, a broken line)
// with a device in hand, from the run journal it left.
//
// The journal says which records the dead run had taken from the terminal (the last "unread"
// records of the whole log, or the whole log) and how long the output and backup files were
// before it. Those records are read again from the terminal's whole log without marking them,
// turned into lines by the same rules, and compared with what the dead run appended to each
// file: the lines already there stay, a torn line is cut, and the missing lines are appended,
// so each record ends up in each file exactly once. Bytes that were in a file before the dead
// run are never touched.

#include <string>

#include "device/DeviceControl.h"
#include "transfer/RunJournal.h"

namespace kestrova {

// Recovers and returns the report for the operator. Throws Error when the terminal cannot be
// reached or a file cannot be written; the journal should then stay for the next run.
std::string recoverDeadRun(DeviceControl& cc, const RunJournal& journal);

}  // namespace kestrova
