// SaveTableFile of a 100,000-row personnel table and a 1,000-row device table against a plain
// atomic replace of the same bytes (write, fsync, rename, folder fsync), as the save does. The
// two take turns in one loop and their medians are compared: on a shared machine, two loops run
// one after the other measure the neighbours' load as much as the save.
// LoadTableFile is timed alone: what a person feels of it is the program's start-up, which the
// window benchmark compares on large and empty tables.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "Ratios.h"
#include "RawFile.h"
#include "data/DataUnit.h"
#include "data/TableFile.h"

namespace kestrova::bench {
namespace {

void fillPersonnel(MemTable& table, int rows) {
    table.open();
    table.disableControls();
    for (int i = 0; i < rows; ++i) {
        table.append();
        table.setInteger(0, 1000 + i);
        table.setInteger(1, 5000000 + i * 7);
        table.setInteger(2, i % 4);
        table.setInteger(3, (i * 7919) % 100000);
        table.setInteger(4, i % 2);
        table.setInteger(5, i % 3 == 0);
        table.post();
    }
    table.enableControls();
}

void fillDevices(MemTable& table, int rows) {
    table.open();
    for (int i = 0; i < rows; ++i) {
        table.append();
        table.setInteger("CihazNo", i + 1);
        table.setText("CihazAdi", "Giriş Kapısı " + std::to_string(i));
        table.setInteger("MakineNo", i + 1);
        table.setInteger("BaglantiTipi", 1 + i % 3);
        table.setText("IPAdres", "192.168.1." + std::to_string(i % 250));
        table.setText("Parola", "0");
        table.setInteger("Port", 5005);
        table.setInteger("Isaret", 1);
        table.setInteger("GCTip", i % 3);
        table.post();
    }
}

struct Fixture {
    TDataModul data;
    std::string folder = benchFolder("tables");
    std::string bytes;
    Fixture(bool personnel, int rows) {
        if (personnel)
            fillPersonnel(data.PersonelTable, rows);
        else
            fillDevices(data.CihazTable, rows);
        bytes = TableFileText(table(personnel));
    }
    MemTable& table(bool personnel) { return personnel ? data.PersonelTable : data.CihazTable; }
};

double median(std::vector<double> values) {
    std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
    return values[values.size() / 2];
}

// Each iteration saves the table and replaces a file with its bytes, in turns of which goes first;
// the counters are the medians in milliseconds, the iteration's time the two together.
void BM_SaveTableFileBesideRaw(benchmark::State& state, bool personnel, int rows) {
    Fixture f(personnel, rows);
    std::vector<double> save, raw;
    const auto timed = [](auto&& work) {
        const auto start = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
            .count();
    };
    for (auto _ : state) {
        const auto saveOnce = [&] {
            save.push_back(timed([&] { SaveTableFile(f.table(personnel), f.folder + "t.Dat"); }));
        };
        const auto rawOnce = [&] {
            raw.push_back(timed([&] { rawAtomicReplace(f.folder + "raw.Dat", f.bytes); }));
        };
        if (save.size() % 2 == 0) {
            saveOnce();
            rawOnce();
        } else {
            rawOnce();
            saveOnce();
        }
    }
    state.counters["save_ms"] = median(save);
    state.counters["raw_ms"] = median(raw);
}

void BM_LoadTableFile(benchmark::State& state, bool personnel, int rows) {
    Fixture f(personnel, rows);
    SaveTableFile(f.table(personnel), f.folder + "t.Dat");
    for (auto _ : state) LoadTableFile(f.table(personnel), f.folder + "t.Dat");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

// Over a hundred turns each: a median of fewer is one neighbour's burst from another figure.
BENCHMARK_CAPTURE(BM_SaveTableFileBesideRaw, personnel100k, true, 100000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0);
BENCHMARK_CAPTURE(BM_LoadTableFile, personnel100k, true, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveTableFileBesideRaw, devices1k, false, 1000)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(0.5);
BENCHMARK_CAPTURE(BM_LoadTableFile, devices1k, false, 1000)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    addRatio("SaveTableFile, 100,000 persons / plain atomic replace",
             "BM_SaveTableFileBesideRaw/personnel100k:save_ms",
             "BM_SaveTableFileBesideRaw/personnel100k:raw_ms", 1.3);
    addRatio("SaveTableFile, 1,000 devices / plain atomic replace",
             "BM_SaveTableFileBesideRaw/devices1k:save_ms",
             "BM_SaveTableFileBesideRaw/devices1k:raw_ms", 1.3);
    return true;
}();

}  // namespace
}  // namespace kestrova::bench
