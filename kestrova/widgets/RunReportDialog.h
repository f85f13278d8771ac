#pragma once
// The report of a transfer run in a window of its own beside the main window ("Aktarım Raporu",
// `AktarimRaporuForm`): the totals above a scrollable text that begins with the error and the
// devices that failed, so that among a thousand devices those are seen without scrolling. It
// keeps nothing waiting (not modal); the next run's report replaces its text.

#include <QWidget>

namespace kestrova {

struct RunReport;

void showRunReport(QWidget* parent, const RunReport& report);

}  // namespace kestrova
