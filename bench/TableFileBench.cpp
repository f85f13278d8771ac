// SaveTableFile and LoadTableFile of a 100,000-row personnel table and a 1,000-row device table,
// against writing (with fsync, as the save does) and reading the same bytes with plain calls.
#include <benchmark/benchmark.h>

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

void BM_SaveTableFile(benchmark::State& state, bool personnel, int rows) {
    Fixture f(personnel, rows);
    for (auto _ : state) SaveTableFile(f.table(personnel), f.folder + "t.Dat");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

void BM_RawWrite(benchmark::State& state, bool personnel, int rows) {
    Fixture f(personnel, rows);
    for (auto _ : state) rawWriteAndSync(f.folder + "raw.Dat", f.bytes);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

void BM_LoadTableFile(benchmark::State& state, bool personnel, int rows) {
    Fixture f(personnel, rows);
    SaveTableFile(f.table(personnel), f.folder + "t.Dat");
    for (auto _ : state) LoadTableFile(f.table(personnel), f.folder + "t.Dat");
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

void BM_RawRead(benchmark::State& state, bool personnel, int rows) {
    Fixture f(personnel, rows);
    rawWriteAndSync(f.folder + "raw.Dat", f.bytes);
    for (auto _ : state) benchmark::DoNotOptimize(rawRead(f.folder + "raw.Dat"));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes.size()));
}

BENCHMARK_CAPTURE(BM_SaveTableFile, personnel100k, true, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawWrite, personnel100k, true, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadTableFile, personnel100k, true, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawRead, personnel100k, true, 100000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_SaveTableFile, devices1k, false, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawWrite, devices1k, false, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadTableFile, devices1k, false, 1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RawRead, devices1k, false, 1000)->Unit(benchmark::kMillisecond);

const bool registered = [] {
    addRatio("SaveTableFile, 100,000 persons / raw write+fsync", "BM_SaveTableFile/personnel100k",
             "BM_RawWrite/personnel100k", 2.0);
    addRatio("LoadTableFile, 100,000 persons / raw read", "BM_LoadTableFile/personnel100k",
             "BM_RawRead/personnel100k", 4.0);
    addRatio("SaveTableFile, 1,000 devices / raw write+fsync", "BM_SaveTableFile/devices1k",
             "BM_RawWrite/devices1k", 2.0);
    addRatio("LoadTableFile, 1,000 devices / raw read", "BM_LoadTableFile/devices1k",
             "BM_RawRead/devices1k", 4.0);
    return true;
}();

}  // namespace
}  // namespace kestrova::bench
