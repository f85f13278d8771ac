// Copying 10,000 enrolments from a simulated terminal into template files and the personnel
// list, against writing the same template bytes as plain files with one flush at the end. The
// terminal is held in memory (the file-backed simulator rewrites its whole file at every lock,
// which would measure the simulator, not the program).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "MemoryTerminal.h"
#include "Ratios.h"
#include "RawFile.h"
#include "personnel/PersonnelCommands.h"
#include "personnel/TemplateFile.h"
#include "program/Startup.h"

namespace kestrova::bench {
namespace {

std::string copyFolder() {
    const std::string folder = benchFolder("copy10k");
    std::filesystem::create_directories(folder + "Data");
    return folder;
}

struct Copy {
    std::string folder = copyFolder();
    ProgramContext context{folder};
    Copy() { runStartup(context); }
};

void BM_CopyEnrolments10k(benchmark::State& state) {
    Copy copy;
    MemoryTerminal device;
    SilentUi ui;
    for (auto _ : state) {
        listUsersOnDevice(device, 1, copy.context.DataModul.PersonelTampon, ui);
        copyUsersFromDevice(copy.context, device, 1, ui);
    }
}

// The same template bytes as plain files, one flush of the file system at the end.
void BM_RawTemplateFiles10k(benchmark::State& state) {
    const std::string folder = benchFolder("copy10k-raw");
    std::vector<std::string> texts;
    for (int i = 0; i < kEnrolments; ++i) texts.push_back(templateFileText(templateOf(i)));
    for (auto _ : state) {
        for (int i = 0; i < kEnrolments; ++i) {
            std::ofstream out(folder + "Parmak-" + std::to_string(i) + ".Piz", std::ios::binary);
            out << texts[static_cast<std::size_t>(i)];
        }
        ::sync();
    }
}

BENCHMARK(BM_CopyEnrolments10k)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawTemplateFiles10k)->Unit(benchmark::kMillisecond)->Iterations(3);

const bool registered = [] {
    addRatio("Copy of 10,000 enrolments / plain template files, one flush", "BM_CopyEnrolments10k",
             "BM_RawTemplateFiles10k", 3.0);
    return true;
}();

}  // namespace
}  // namespace kestrova::bench
