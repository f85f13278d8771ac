// Runs the window benchmarks in an offscreen QApplication, then prints their ratios.
#include <QApplication>

#include "Ratios.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return kestrova::bench::runBenchmarks(argc, argv);
}
