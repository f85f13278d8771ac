// Runs every core benchmark, then prints the ratios that the benchmarks registered.
#include "Ratios.h"

int main(int argc, char** argv) {
    return kestrova::bench::runBenchmarks(argc, argv);
}
