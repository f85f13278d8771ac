#include "aktar/ConsoleUi.h"

#ifdef _WIN32
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace kestrova {

ConsoleUi::ConsoleUi(MemTable& cihazTable)
    : table_(cihazTable),
      terminal_(isatty(fileno(stdout)) != 0),
      nameColumn_(cihazTable.fieldIndex("CihazAdi")),
      statusColumn_(cihazTable.fieldIndex("Aciklama")),
      progressColumn_(cihazTable.fieldIndex("TransferDurumu")) {
    table_.addObserver(this);
}

ConsoleUi::~ConsoleUi() {
    endBar();
    table_.removeObserver(this);
}

void ConsoleUi::endBar() {
    if (!barOpen_) return;
    std::fputc('\n', stdout);
    barOpen_ = false;
}

void ConsoleUi::showMessage(const std::string& text) {
    endBar();
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void ConsoleUi::showError(const std::string& text) {
    endBar();
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text.c_str());
}

void ConsoleUi::rowChanged(int row) {
    if (row < 0 || row >= table_.rowCount()) return;
    const std::int32_t recId = table_.recIdAt(row);
    const Cell& status = table_.cellAt(row, statusColumn_);
    const Cell& progress = table_.cellAt(row, progressColumn_);
    const std::string name = table_.cellAt(row, nameColumn_).text;
    Shown& shown = shown_[recId];
    const std::int32_t percent = progress.empty ? 0 : progress.number;

    if (!status.text.empty() && status.text != shown.status) {
        shown.status = status.text;
        endBar();
        std::printf("%s: %s\n", name.c_str(), status.text.c_str());
        std::fflush(stdout);
    }
    if (percent == shown.percent) return;
    shown.percent = percent;
    if (percent == 0 || !terminal_) {
        if (percent == 100 && !terminal_) std::printf("%s: %%100\n", name.c_str());
        return;
    }
    constexpr int kWidth = 40;
    const int filled = percent >= 100 ? kWidth : percent * kWidth / 100;
    std::printf("\r  [%s%s] %%%d", std::string(static_cast<std::size_t>(filled), '#').c_str(),
                std::string(static_cast<std::size_t>(kWidth - filled), ' ').c_str(), percent);
    barOpen_ = true;
    std::fflush(stdout);
}

}  // namespace kestrova
