// The attendance transfer of 1,000,000 generated records from one simulated terminal into the
// output and backup files (through the device's spool), against writing and flushing the same
// bytes with plain file calls; the recovery of 400,000 records from a spool against their
// transfer;
// a run that adds 10,000 lines to a 1 GB output file against the same run on an empty file;
// and the peak memory of kestrova-aktar alone on 1,000,000 and 10,000,000 records.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>

#include "Ratios.h"
#include "RawFile.h"
#include "device/SimulatedDevice.h"
#include "journal/DeviceJournal.h"
#include "program/Startup.h"
#include "support/Clock.h"
#include "support/Files.h"
#include "transfer/AttendanceTransfer.h"

namespace kestrova::bench {
namespace {

// The folder's one terminal with `records` generated records, none read yet (a run of new
// records marks them as read, so such runs start from a fresh terminal).
void writeTerminal(const std::string& folder, std::int64_t records) {
    std::ofstream(folder + "SanalCihazlar.json")
        << R"({"terminals":[{"name":"Kapi","machineNumber":1,"usb":true,"generateLog":{"count":)"
        << records << R"(,"seed":3,"from":"2024-01-01"}}]})";
}

// A program folder with one ticked USB terminal holding `records` generated records.
std::string programFolder(const std::string& name, std::int64_t records) {
    const std::string folder = benchFolder(name);
    std::filesystem::create_directories(folder + "Backup");
    std::ofstream(folder + "Cihazlar.Dat", std::ios::binary)
        << "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIsaret\tGCTip\r\n1\tKapi\t1\t3\t1\t0\r\n";
    writeTerminal(folder, records);
    return folder;
}

std::string todaysBackup(const ProgramContext& context) {
    const LocalDateTime today = localNow();
    return backupFilePath(context, today.year, today.month, today.day);
}

// One whole transfer of the folder's terminal (the whole log, so every run reads the same).
TransferOutcome transfer(ProgramContext& context) {
    SimulatedDevice device(context.ProgramFolder + "SanalCihazlar.json");
    SilentUi ui;
    TransferOptions options;
    options.yedekAl = [] { return true; };
    return runAttendanceTransfer(context, device, ui, options);
}

void BM_Transfer1M(benchmark::State& state) {
    const std::string folder = programFolder("transfer1m", 1'000'000);
    ProgramContext context(folder);
    runStartup(context);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(context.OutputFilePath);
        std::filesystem::remove(todaysBackup(context));
        state.ResumeTiming();
        transfer(context);
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}

void BM_RawWriteSameBytes1M(benchmark::State& state) {
    const std::string folder = programFolder("transfer1m-raw", 1'000'000);
    ProgramContext context(folder);
    runStartup(context);
    transfer(context);
    const std::string output = rawRead(context.OutputFilePath);
    const std::string backup = rawRead(todaysBackup(context));
    for (auto _ : state) {
        rawWriteAndSync(folder + "raw-output.txt", output);
        rawWriteAndSync(folder + "raw-backup.txt", backup);
    }
    state.SetItemsProcessed(state.iterations() * 1'000'000);
}

TransferOutcome transferNew(ProgramContext& context) {
    SimulatedDevice device(context.ProgramFolder + "SanalCihazlar.json");
    SilentUi ui;
    return runAttendanceTransfer(context, device, ui, {});
}

// The transfer of 400,000 new records.
void BM_Transfer400kNew(benchmark::State& state) {
    const std::string folder = programFolder("transfer400k", 400'000);
    ProgramContext context(folder);
    runStartup(context);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(context.OutputFilePath);
        std::filesystem::remove(todaysBackup(context));
        writeTerminal(folder, 400'000);
        state.ResumeTiming();
        transferNew(context);
    }
}

// A run that finds the same 400,000 records in the spool of a transfer that was cut off before
// it wrote any of them: the recovery places them in both files (the terminal gives none).
void BM_Recovery400kFromSpool(benchmark::State& state) {
    const std::string folder = programFolder("recovery400k", 400'000);
    ProgramContext context(folder);
    runStartup(context);
    transferNew(context);  // every record read: the terminal has nothing new afterwards
    const std::string lines = rawRead(context.OutputFilePath);
    JournalEntry entry;
    entry.device.CihazAdi = "Kapi";
    entry.device.CihazNo = 1;
    entry.device.MakineNo = 1;
    entry.device.BaglantiTipi = 3;
    entry.logCount = entry.unreadCount = 400'000;
    entry.output.path = context.OutputFilePath;
    entry.backup.path = todaysBackup(context);
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove(context.OutputFilePath);
        std::filesystem::remove(todaysBackup(context));
        DeviceJournal journal = DeviceJournal::begin(context, entry);
        journal.taken(lines, 400'000, {entry.output.path, 0, false}, {entry.backup.path, 0, false});
        state.ResumeTiming();
        transferNew(context);
    }
}

// A run adding 10,000 lines to an output file that already holds `existingBytes`.
void BM_Transfer10kOnto(benchmark::State& state) {
    const std::int64_t existingBytes = state.range(0);
    const std::string folder =
        programFolder("transfer10k-" + std::to_string(existingBytes), 10'000);
    ProgramContext context(folder);
    runStartup(context);
    {
        std::ofstream out(context.OutputFilePath, std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (std::int64_t written = 0; written < existingBytes; written += block.size())
            out.write(block.data(), static_cast<std::streamsize>(std::min<std::int64_t>(
                                        block.size(), existingBytes - written)));
    }
    for (auto _ : state) {
        state.PauseTiming();
        // Each run appends to what the runs before it left: 3.5 MB in all, next to 1 GB.
        std::filesystem::remove(todaysBackup(context));
        ::sync();
        state.ResumeTiming();
        transfer(context);
    }
}

// Peak memory of kestrova-aktar transferring `records` records, as a process of its own, in MiB.
double peakMemoryOfRun(std::int64_t records, std::int64_t existingOutputBytes) {
    const std::string folder = programFolder(
        "peak-" + std::to_string(records) + "-" + std::to_string(existingOutputBytes), records);
    {
        std::ofstream out(folder + "Hareketler.txt", std::ios::binary);
        const std::string block(1 << 20, 'x');
        for (std::int64_t w = 0; w < existingOutputBytes; w += block.size())
            out.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    const std::filesystem::path build =
        std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
    const std::string command = fromPath(build / "bench" / "kestrova_peak_rss") + " " +
                                fromPath(build / "kestrova" / "kestrova-aktar") + " --folder '" +
                                folder + "' --backups";
    FILE* pipe = ::popen(command.c_str(), "r");
    long kib = 0;
    if (pipe == nullptr || std::fscanf(pipe, "%ld", &kib) != 1) kib = 0;
    if (pipe != nullptr) ::pclose(pipe);
    std::filesystem::remove_all(folder);
    return static_cast<double>(kib) / 1024.0;
}

std::string mib(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", value);
    return text;
}

void BM_PeakMemory(benchmark::State& state) {
    for (auto _ : state) {
        const double million = peakMemoryOfRun(1'000'000, 0);
        const double millionLarge = peakMemoryOfRun(1'000'000, 256LL << 20);
        const double tenMillion = peakMemoryOfRun(10'000'000, 0);
        state.counters["peak_MiB_1M"] = million;
        state.counters["peak_MiB_1M_256MiB_output"] = millionLarge;
        state.counters["peak_MiB_10M"] = tenMillion;
        addNote("Peak memory of kestrova-aktar alone: 1,000,000 records " + mib(million) +
                " (onto a 256 MiB output file " + mib(millionLarge) + "), 10,000,000 records " +
                mib(tenMillion));
    }
}

BENCHMARK(BM_Transfer1M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RawWriteSameBytes1M)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Transfer400kNew)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Recovery400kFromSpool)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Transfer10kOnto)
    ->Arg(0)
    ->Arg(1LL << 30)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK(BM_PeakMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    addRatio("Transfer of 1,000,000 records (with its spool) / plain write+fsync of both files",
             "BM_Transfer1M", "BM_RawWriteSameBytes1M", 2.0);
    addRatio("Recovery of 400,000 records from the spool / their transfer from the terminal",
             "BM_Recovery400kFromSpool", "BM_Transfer400kNew", 1.5);
    addRatio("10,000 lines onto a 1 GB output file / onto an empty one",
             "BM_Transfer10kOnto/1073741824", "BM_Transfer10kOnto/0", 1.2);
    return true;
}();

}  // namespace
}  // namespace kestrova::bench
