// Fetching 1,000,000 generated records from the simulated terminal through DeviceControl,
// against a plain loop over the same records held in memory.
#include <benchmark/benchmark.h>

#include <fstream>
#include <vector>

#include "Ratios.h"
#include "RawFile.h"
#include "device/SimulatedDevice.h"

namespace kestrova::bench {
namespace {

constexpr int kRecords = 1'000'000;

std::string simulatorFile() {
    // Written once and shared by both benchmarks. A second call of benchFolder would delete the
    // file, so the path is kept in a static.
    static const std::string path = [] {
        const std::string file = benchFolder("simulator") + "SanalCihazlar.json";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its path is returned.
        std::ofstream(file) << R"({"terminals":[{"name":"Bench","machineNumber":1,"usb":true,)"
                            << R"("generateLog":{"count":)" << kRecords
                            << R"(,"seed":7,"from":"2024-01-01"}}]})";
        return file;
    }();
    return path;
}

// Loading the log is inside the timed loop along with fetching, so the time per iteration covers a
// whole read of the terminal.
void BM_SimulatorFetch(benchmark::State& state) {
    SimulatedDevice device(simulatorFile());
    device.ConnectSerial(1, 0, 115200);
    device.SetReadMark(false);
    std::int64_t sum = 0;
    for (auto _ : state) {
        device.LoadLogRecords(1);
        LogRecord r;
        while (device.FetchLogRecord(1, r)) sum += r.person + r.minute;
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kRecords);
}

// Fetches the records into a vector before timing starts, so that only the walk over memory is
// measured, with the same sum as in the fetch benchmark.
void BM_PlainLoopInMemory(benchmark::State& state) {
    SimulatedDevice device(simulatorFile());
    device.ConnectSerial(1, 0, 115200);
    device.SetReadMark(false);
    device.LoadLogRecords(1);
    std::vector<LogRecord> records;
    LogRecord r;
    while (device.FetchLogRecord(1, r)) records.push_back(r);
    std::int64_t sum = 0;
    for (auto _ : state) {
        for (const LogRecord& record : records) {
            // Makes the compiler treat each record as used, so it cannot merge the loop into
            // something cheaper than visiting every record.
            benchmark::DoNotOptimize(record);
            sum += record.person + record.minute;
        }
    }
    // The sum is otherwise unused, and the additions could be dropped.
    benchmark::DoNotOptimize(sum);
    // Three iterations count as 3,000,000 items, from which the library prints records per second.
    state.SetItemsProcessed(state.iterations() * kRecords);
}

BENCHMARK(BM_SimulatorFetch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainLoopInMemory)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    // Both benchmarks are registered in milliseconds, so their times divide directly: 200 ms
    // against 4 ms would print 50x and meet the goal.
    addRatio("Simulator fetch of 1,000,000 records / plain loop in memory", "BM_SimulatorFetch",
             "BM_PlainLoopInMemory", 100.0);
    addNote("(at most 100x a plain loop is at least 10 million records per second)");
    return true;
}();

}  // namespace
}  // namespace kestrova::bench
