// A large site: 200 simulated terminals whose every call takes kCallMs, a handful of records
// each, read with 8 terminals in hand (each in a host process of its own) against one at a time;
// and how long after "Durdur" the last terminal in hand is let go, in terminal calls.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>

#include "Ratios.h"
#include "RawFile.h"
#include "device/SimulatedDevice.h"
#include "device/TerminalHost.h"
#include "program/Startup.h"
#include "support/Text.h"
#include "transfer/AttendanceTransfer.h"

namespace kestrova::bench {
namespace {

constexpr int kTerminals = 200;
constexpr int kCallMs = 10;

std::string siteFolder(int count = kTerminals, int callMs = kCallMs) {
    const std::string folder = benchFolder(format("inhand-%d-%d", count, callMs));
    std::filesystem::create_directories(folder + "Backup");
    std::ofstream devices(folder + "Cihazlar.Dat", std::ios::binary);
    devices << "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIPAdres\tPort\tIsaret\tGCTip\r\n";
    std::ofstream terminals(folder + "SanalCihazlar.json");
    terminals << R"({"terminals":[)";
    for (int i = 1; i <= count; ++i) {
        const std::string ip = format("10.0.%d.%d", i / 250, i % 250 + 1);
        devices << format("%d\tKapi %d\t%d\t1\t%s\t5005\t1\t0\r\n", i, i, i, ip.c_str());
        terminals << (i > 1 ? "," : "")
                  << format(R"({"name":"Kapi %d","machineNumber":%d,)"
                            R"("ethernet":{"ip":"%s","port":5005,"password":0},)"
                            R"("generateLog":{"count":3,"seed":%d,"from":"2024-01-01"},)"
                            R"("faults":{"callDelayMs":%d}})",
                            i, i, ip.c_str(), i, callMs);
    }
    terminals << "]}";
    return folder;
}

// Stops the run once `afterMs` have passed, and notes when it first said so.
struct StoppingUi : SilentUi {
    explicit StoppingUi(long afterMs) : afterMs(afterMs) {}
    bool cancelled() override {
        const auto now = std::chrono::steady_clock::now();
        if (now - started < std::chrono::milliseconds(afterMs)) return false;
        if (!stoppedAt) stoppedAt = now;
        return true;
    }
    long afterMs;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    std::optional<std::chrono::steady_clock::time_point> stoppedAt;
};

TransferOutcome runSite(ProgramContext& context, int inHand, Ui& ui) {
    SimulatedDevice own(context.ProgramFolder + "SanalCihazlar.json");
    TransferOptions options;
    options.yedekAl = [] { return true; };  // the whole log: every run reads the same
    options.paralel = inHand;
    const std::string folder = context.ProgramFolder;
    options.controls = [folder]() -> std::unique_ptr<DeviceControl> {
        TerminalHostOptions host;
        host.program = KESTROVA_HOST_PROGRAM;
        return std::make_unique<TerminalHostControl>(folder, host);
    };
    return runAttendanceTransfer(context, own, ui, options);
}

void BM_SiteInHand(benchmark::State& state) {
    const std::string folder = siteFolder();
    ProgramContext context(folder);
    if (const auto error = runStartup(context)) state.SkipWithError(error->c_str());
    for (auto _ : state) {
        SilentUi ui;
        const TransferOutcome outcome = runSite(context, static_cast<int>(state.range(0)), ui);
        if (outcome.completed != kTerminals) state.SkipWithError("a terminal was not read");
    }
}
BENCHMARK(BM_SiteInHand)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->Iterations(1);

// "Durdur" a second into a run of 40 terminals whose calls take 100 ms, 8 in hand: the time
// until the run has let every terminal go, counted in calls of a terminal. (Calls long beside
// the run's own steps, so that the count is of calls.)
void BM_StopWithEightInHand(benchmark::State& state) {
    constexpr int kStopCallMs = 100;
    const std::string folder = siteFolder(40, kStopCallMs);
    ProgramContext context(folder);
    if (const auto error = runStartup(context)) state.SkipWithError(error->c_str());
    double calls = 0;
    for (auto _ : state) {
        StoppingUi ui(1000);
        runSite(context, 8, ui);
        const auto released = std::chrono::steady_clock::now();
        if (ui.stoppedAt)
            calls = std::chrono::duration<double, std::milli>(released - *ui.stoppedAt).count() /
                    kStopCallMs;
    }
    state.counters["calls"] = calls;
    addNote(
        format("From \"Durdur\" to the last terminal let go, 8 in hand: %.1f terminal calls "
               "of %d ms",
               calls, kStopCallMs));
}
BENCHMARK(BM_StopWithEightInHand)->Unit(benchmark::kMillisecond)->Iterations(1);

const bool registered = [] {
    addRatio("200 terminals, 8 in hand / one at a time", "BM_SiteInHand/8", "BM_SiteInHand/1",
             0.15);
    return true;
}();

}  // namespace
}  // namespace kestrova::bench
