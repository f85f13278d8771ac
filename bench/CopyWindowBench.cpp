// The window during a copy of 10,000 enrolments: the longest pause between two turns of the
// event loop (each one repaints the progress dialog and answers the mouse). A person notices a
// pause above 100 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>
#include <chrono>
#include <filesystem>

#include "MemoryTerminal.h"
#include "Ratios.h"
#include "RawFile.h"
#include "personnel/PersonnelCommands.h"
#include "program/Startup.h"
#include "widgets/QtDialogs.h"

namespace kestrova::bench {
namespace {

using Clock = std::chrono::steady_clock;

// The window's Ui, timing the gaps between the turns of the event loop it makes.
class TimedDialogs : public QtDialogs {
  public:
    using QtDialogs::QtDialogs;
    void showProgress(const std::string& text, std::int64_t done, std::int64_t total) override {
        turn(text + " " + std::to_string(done));
        QtDialogs::showProgress(text, done, total);
        last_ = Clock::now();
    }
    void showMessage(const std::string&) override {}
    double longestMs() const { return longest_; }
    void start() { last_ = Clock::now(); }
    void finish() { turn("the end of the copy"); }

  private:
    void turn(const std::string& at) {
        const double gap = std::chrono::duration<double, std::milli>(Clock::now() - last_).count();
        if (gap > longest_) longestAt_ = at;
        longest_ = std::max(longest_, gap);
    }
    std::string longestAt_;

  public:
    const std::string& longestAt() const { return longestAt_; }

  private:
    Clock::time_point last_ = Clock::now();
    double longest_ = 0;
};

void BM_CopyLongestPause(benchmark::State& state) {
    const std::string folder = benchFolder("copy10k-window");
    std::filesystem::create_directories(folder + "Data");
    ProgramContext context(folder);
    runStartup(context);
    MemoryTerminal device;
    QWidget window;
    window.resize(400, 300);
    window.show();
    double longest = 0;
    std::string where;
    for (auto _ : state) {
        TimedDialogs ui(&window);
        listUsersOnDevice(device, 1, context.DataModul.PersonelTampon, ui);
        ui.start();
        copyUsersFromDevice(context, device, 1, ui);
        ui.finish();
        longest = std::max(longest, ui.longestMs());
        where = ui.longestAt();
    }
    state.counters["longest_pause_ms"] = longest;
    char line[240];
    std::snprintf(line, sizeof line,
                  "Longest pause of the window during a 10,000-enrolment copy: %.1f ms, before "
                  "\"%s\" (goal: below 100 ms)%s",
                  longest, where.c_str(), longest < 100 ? "" : "  ABOVE GOAL");
    addNote(line);
}

BENCHMARK(BM_CopyLongestPause)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
}  // namespace kestrova::bench
