// Runs every benchmark, then prints the ratios that the benchmarks registered.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

#include "Ratios.h"

namespace kestrova::bench {
namespace {

struct Ratio {
    std::string label, numerator, denominator;
    double goal;
};

// A function-local static, built at first use: the benchmark files call addRatio while their own
// globals are initialised, and the order of that between files is not fixed. A plain global list
// might not exist yet. The same holds for notes().
std::vector<Ratio>& ratios() {
    static std::vector<Ratio> list;
    return list;
}

std::vector<std::string>& notes() {
    static std::vector<std::string> list;
    return list;
}

// "BM_X/arg/iterations:5" -> "BM_X/arg": ratios name benchmarks without their run settings.
std::string withoutIterations(std::string name) {
    // Cuts from the setting to the end, so what follows it goes too:
    // "BM_Startup/ToFirstPaint/0/0/iterations:8/repeats:5/manual_time" becomes
    // "BM_Startup/ToFirstPaint/0/0".
    for (const char* setting : {"/min_time:", "/iterations:"}) {
        const auto at = name.find(setting);
        if (at != std::string::npos) name.erase(at);
    }
    return name;
}

// Collects times while the benchmarks run and divides them only in Finalize, so a ratio may name
// benchmarks in either order.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Plain runs and the median pass; mean, deviation and other aggregates would overwrite
            // the time under the same name. With repetitions the median is reported after the
            // single runs and so replaces them.
            if (run.run_type != Run::RT_Iteration && run.aggregate_name != "median") continue;
            const std::string name = withoutIterations(run.run_name.str());
            // This time is expressed in the benchmark's own unit, so both sides of a ratio must be
            // registered with the same Unit.
            times_[name] = run.GetAdjustedRealTime();
            for (const auto& [counter, value] : run.counters) times_[name + ":" + counter] = value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatios (same run):\n");
        for (const Ratio& r : ratios()) {
            const auto a = times_.find(r.numerator), b = times_.find(r.denominator);
            // A command-line filter can leave out either side; such a ratio is skipped, as is one
            // that would divide by zero.
            if (a == times_.end() || b == times_.end() || b->second <= 0) continue;
            const double ratio = a->second / b->second;
            if (r.goal <= 0)
                std::printf("  %-58s %7.2fx\n", r.label.c_str(), ratio);
            else
                std::printf("  %-58s %7.2fx  (goal: at most %.2gx)%s\n", r.label.c_str(), ratio,
                            r.goal, ratio <= r.goal ? "" : "  ABOVE GOAL");
        }
        for (const std::string& line : notes()) std::printf("  %s\n", line.c_str());
    }

  private:
    std::map<std::string, double> times_;
};

}  // namespace

// Names are not checked here; a misspelt one only shows as a ratio absent from the summary.
void addRatio(std::string label, std::string numerator, std::string denominator, double goal) {
    ratios().push_back({std::move(label), std::move(numerator), std::move(denominator), goal});
}

void addNote(std::string line) {
    notes().push_back(std::move(line));
}

}  // namespace kestrova::bench

int kestrova::bench::runBenchmarks(int argc, char** argv) {
    // Takes the library's own flags out of argv, so whatever is left for the next check is
    // unknown.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
