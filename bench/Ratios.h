#pragma once
// Benchmarks report ratios measured in one run: each ratio names two benchmarks, and the
// reporter prints the first's time per iteration divided by the second's after all have run.
// A name "BM_X:counter" stands for that counter of BM_X (two times measured side by side).

#include <string>

namespace kestrova::bench {

// Prints "label: a / b = ratio (goal: at most goal x)" at the end of the run.
void addRatio(std::string label, std::string numerator, std::string denominator, double goal);

// Runs the benchmarks selected on the command line with a reporter that prints the ratios.
int runBenchmarks(int argc, char** argv);

// Adds a line of free text to the summary (figures that are not ratios, like peak memory).
void addNote(std::string line);

}  // namespace kestrova::bench
