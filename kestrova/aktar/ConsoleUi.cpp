/*
 * Turns device table changes into console output. As the table's observer from construction to
 * destruction, it compares a changed row with what it last showed for that record and writes only
 * what differs. The progress bar leaves its line unfinished, so the other texts go through endBar
 * first; the table must outlive this object.
 */
#include "aktar/ConsoleUi.h"

#include "aktar/ConsoleOutput.h"

namespace kestrova {

ConsoleUi::ConsoleUi(MemTable& cihazTable)
    : table_(cihazTable),
      terminal_(isTerminal(stdout)),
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
    writeText(stdout, "\n");
    barOpen_ = false;
}

void ConsoleUi::showMessage(const std::string& text) {
    endBar();
    writeText(stdout, text + "\n");
}

void ConsoleUi::showLines(const std::string& text) {
    endBar();
    writeText(stdout, text);
}

void ConsoleUi::showError(const std::string& text) {
    endBar();
    writeText(stderr, text + "\n");
}

void ConsoleUi::rowChanged(int row) {
    if (row < 0 || row >= table_.rowCount()) return;
    const std::int32_t recId = table_.recIdAt(row);
    const Cell& status = table_.cellAt(row, statusColumn_);
    const Cell& progress = table_.cellAt(row, progressColumn_);
    const std::string name = table_.cellAt(row, nameColumn_).text;
    // Keyed by record, not row number, so the memory survives a reordering. A new entry starts at
    // -1 percent, which differs from a first 0.
    Shown& shown = shown_[recId];
    const std::int32_t percent = progress.empty ? 0 : progress.number;

    if (!status.text.empty() && status.text != shown.status) {
        shown.status = status.text;
        endBar();
        writeText(stdout, name + ": " + status.text + "\n");
    }
    if (percent == shown.percent) return;
    shown.percent = percent;
    // Without a terminal only 100 percent is printed, as a plain line; 0 draws no bar but is
    // remembered.
    if (percent == 0 || !terminal_) {
        if (percent == 100 && !terminal_) writeText(stdout, name + ": %100\n");
        return;
    }
    constexpr int kWidth = 40;
    // At 37 percent, 37 * 40 / 100 gives 14 marks and 26 spaces. The cap keeps the space count
    // from going negative above 100.
    const int filled = percent >= 100 ? kWidth : percent * kWidth / 100;
    writeText(stdout, "\r  [" + std::string(static_cast<std::size_t>(filled), '#') +
                          std::string(static_cast<std::size_t>(kWidth - filled), ' ') + "] %" +
                          std::to_string(percent));
    barOpen_ = true;
}

}  // namespace kestrova
