// The window program's start-up as a person feels it, with 100,000 persons and 1,000 devices in
// its table files against the same start-up with empty tables: the real `kestrova` is started as
// a process in its program folder on a private X server, and the time is taken from its start to
// the first painted window and to the first answered click (a click on the second page's tab,
// answered when the window shows something else). Whole processes: loading the libraries, the
// tables, the windows and the first paint all count.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <thread>

#include "Ratios.h"
#include "RawFile.h"
#include "XWindowWatch.h"
#include "data/DataUnit.h"
#include "data/TableFile.h"

extern char** environ;

namespace kestrova::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The second of the three page tabs ("Cihaz Ayarları") lies in the middle of the window's top.
constexpr int kTabY = 12;
constexpr auto kPatience = std::chrono::seconds(10);
// How often the watcher looks. Every look reads the whole window back from the X server, which
// the watched program needs for its own painting: looking every 0.5 ms took a core's worth of
// the server's time and slowed the program most where it draws most.
constexpr auto kLookEvery = std::chrono::milliseconds(2);

// A program folder with the window program in it, whose table files hold `devices` devices and
// `persons` persons.
std::string programFolder(int devices, int persons) {
    const std::string folder =
        benchFolder("startup-" + std::to_string(devices) + "-" + std::to_string(persons));
    std::filesystem::create_directories(folder + "Data");
    std::filesystem::copy_file(KESTROVA_WINDOW_PROGRAM, folder + "kestrova");
    TDataModul data;
    MemTable& cihaz = data.CihazTable;
    cihaz.open();
    cihaz.disableControls();
    for (int i = 0; i < devices; ++i) {
        cihaz.append();
        cihaz.setInteger("CihazNo", i + 1);
        cihaz.setText("CihazAdi", "Kapı " + std::to_string(i));
        cihaz.setInteger("MakineNo", i + 1);
        cihaz.setInteger("BaglantiTipi", 1 + i % 3);
        cihaz.setText("IPAdres", "192.168.1." + std::to_string(i % 250));
        cihaz.setInteger("Port", 5005);
        cihaz.setInteger("Isaret", i % 2);
        cihaz.post();
    }
    cihaz.enableControls();
    SaveTableFile(cihaz, folder + "Cihazlar.Dat");
    MemTable& personel = data.PersonelTable;
    personel.open();
    personel.disableControls();
    for (int i = 0; i < persons; ++i) {
        personel.append();
        personel.setInteger("PersonelNo", 1000 + i);
        personel.setInteger("KartNo", 700000 + i);
        personel.setInteger("Yetki", i % 4);
        personel.setInteger("Sifre", i % 9999);
        personel.post();
    }
    personel.enableControls();
    SaveTableFile(personel, folder + "Data/Personel.PDT");
    return folder;
}

const std::string& folderFor(int devices, int persons) {
    static std::map<std::pair<int, int>, std::string> made;
    auto& folder = made[{devices, persons}];
    if (folder.empty()) folder = programFolder(devices, persons);
    return folder;
}

struct Screen {
    PrivateXServer server;
    XWindowWatch watch{server.display()};
};

Screen& screen() {
    static Screen s;
    return s;
}

// A started window program, ended (killed) with the object.
class Started {
  public:
    Started(const std::string& program, const std::string& display) {
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 &&
                std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0)
                env.emplace_back(*e);
        env.push_back("DISPLAY=" + display);
        env.push_back("QT_QPA_PLATFORM=xcb");
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string arg0 = program;
        char* argv[] = {arg0.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const int failed =
            posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv, envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) throw std::runtime_error(program + " başlatılamadı");
    }
    ~Started() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }
    bool ended() {
        if (pid_ > 0 && ::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
        return pid_ <= 0;
    }

  private:
    pid_t pid_ = -1;
};

struct Times {
    double toPaint = 0, toClick = 0;  // seconds from the start
};

// Polls until `done` says yes; throws when the program ends or takes too long.
template <typename Done>
void waitFor(Started& program, const char* what, Done&& done) {
    const auto deadline = Clock::now() + kPatience;
    while (!done()) {
        if (program.ended()) throw std::runtime_error(std::string("program ended before ") + what);
        if (Clock::now() > deadline) throw std::runtime_error(std::string("no ") + what);
        std::this_thread::sleep_for(kLookEvery);
    }
}

Times startOnce(const std::string& folder) {
    Screen& s = screen();
    const auto start = Clock::now();
    const auto seconds = [&] {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    Started program(folder + "kestrova", s.server.display());
    Times times;
    unsigned long window = 0;
    waitFor(program, "painted window", [&] {
        if (window == 0) window = s.watch.shownWindowOf(program.pid());
        return window != 0 && looksPainted(s.watch.pixels(window));
    });
    times.toPaint = seconds();
    const std::vector<std::uint32_t> before = s.watch.pixels(window);
    clickAt(s.server.display(), window, s.watch.width(window) / 2, kTabY);
    waitFor(program, "answer to the click on the second tab", [&] {
        const auto now = s.watch.pixels(window);
        return !now.empty() && now != before;
    });
    times.toClick = seconds();
    return times;
}

void BM_Startup(benchmark::State& state, bool toClick) {
    try {
        const std::string& folder =
            folderFor(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
        startOnce(folder);  // warm: the libraries and fonts in the page cache
        for (auto _ : state) {
            const Times t = startOnce(folder);
            state.SetIterationTime(toClick ? t.toClick : t.toPaint);
        }
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}

// Empty tables and full ones, each started 8 times in 5 repetitions.
void startupRuns(benchmark::internal::Benchmark* b) {
    b->Args({0, 0})
        ->Args({1000, 100000})
        ->UseManualTime()
        ->Iterations(8)
        ->Repetitions(5)
        ->Unit(benchmark::kMillisecond);
}

BENCHMARK_CAPTURE(BM_Startup, ToFirstPaint, false)->Apply(startupRuns);
BENCHMARK_CAPTURE(BM_Startup, ToFirstClick, true)->Apply(startupRuns);

const bool registered = [] {
    addRatio("Start-up to first paint, 100,000 persons / empty (process)",
             "BM_Startup/ToFirstPaint/1000/100000", "BM_Startup/ToFirstPaint/0/0", 1.2);
    addRatio("Start-up to first answered click, the same / empty",
             "BM_Startup/ToFirstClick/1000/100000", "BM_Startup/ToFirstClick/0/0", 1.2);
    return true;
}();

}  // namespace
}  // namespace kestrova::bench
