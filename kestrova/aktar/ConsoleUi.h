#pragma once
// The command-line transfer's Ui: messages on standard output, errors on standard error, and
// each device's status texts as the window shows them, with a progress bar on a terminal and
// plain lines otherwise.
// Folder aktar/: the program kestrova-aktar, on the core alone.

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

#include "data/MemTable.h"
#include "program/Ui.h"

namespace kestrova {

class ConsoleUi : public Ui, public TableObserver {
  public:
    // Watches the device table for status and progress changes.
    explicit ConsoleUi(MemTable& cihazTable);
    ~ConsoleUi() override;

    void showMessage(const std::string& text) override;
    bool confirm(const std::string&, const std::string&) override { return false; }
    bool confirmDefaultNo(const std::string&, const std::string&) override { return false; }
    void showError(const std::string& text) override;
    // Lines already ended by their breaks, on standard output.
    void showLines(const std::string& text);
    void processEvents() override {}
    void repaint() override {}
    std::optional<std::string> chooseOutputFile(const std::string&) override {
        return std::nullopt;
    }

    void rowChanged(int row) override;

  private:
    struct Shown {
        std::string status;
        std::int32_t percent = -1;
    };
    void endBar();

    MemTable& table_;
    bool terminal_;
    bool barOpen_ = false;
    std::map<std::int32_t, Shown> shown_;  // by RecId
    int nameColumn_, statusColumn_, progressColumn_;
};

}  // namespace kestrova
