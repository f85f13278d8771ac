#pragma once
// The work item of one device in a transfer run: what the run needs of the device's row to
// connect to it and to make its lines, taken before the first device is contacted.

#include <cstdint>
#include <string>

namespace kestrova {

struct DeviceTransferItem {
    std::int32_t RecId = 0;
    std::int32_t CihazNo = 0;
    std::string CihazAdi;  // for messages
    std::int32_t MakineNo = 0;
    std::int32_t BaglantiTipi = 0;
    std::string IPAdres;  // at most 20 characters
    std::int32_t Port = 0;
    std::int32_t BaudRate = 115200;
    std::int32_t PasswordValue = 0;
    std::int32_t GCTip = 0;
    std::int32_t Percent = 0;
    std::int32_t ShownPercent = -1;
    // How it went, for the run report: the last status text, the lines written, the records
    // left out (failing the field check; outside the date range), and the error that broke it
    // off, in the component's words.
    std::string Status;
    std::int64_t Written = 0;
    std::int64_t Malformed = 0;
    std::int64_t OutsideRange = 0;
    std::string Failure;
    // Where the device's lines are when it ended with an error (each file, its spool).
    std::string LinesKept;
    // Why its row cannot be transferred at all (said in place of reading it).
    std::string Refused;
};

}  // namespace kestrova
