#pragma once
// A program folder with two simulated terminals, for the tests of the transfer under faults: its
// files, one ordinary run, and what the run left.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "ScriptedUi.h"
#include "TestFolder.h"
#include "device/DeviceNames.h"
#include "device/SimulatedDevice.h"
#include "journal/Recovery.h"
#include "program/Startup.h"
#include "support/Clock.h"
#include "support/Error.h"
#include "support/Files.h"
#include "transfer/AttendanceTransfer.h"

namespace kestrova::test {

// Two terminals with generated logs and a few malformed records (which make no line).
inline std::string simulatorFile(int faultyFetchesOn1 = -1) {
    nlohmann::json doc = {
        {"terminals",
         {{{"name", "Giriş"},
           {"machineNumber", 1},
           {"usb", true},
           {"log", {{15, 1281, 2024, 3, 5, 17, 30, 0}, {16, 1, 1950, 1, 1, 8, 0, 0}}},
           {"generateLog", {{"count", 90}, {"seed", 7}, {"from", "2024-01-01"}}},
           {"faults", {{"errorAfterFetches", faultyFetchesOn1}, {"errorText", "Hat koptu"}}}},
          {{"name", "Çıkış"},
           {"machineNumber", 2},
           {"serialPort", 3},
           {"generateLog", {{"count", 70}, {"seed", 9}, {"from", "2024-02-01"}}}}}}};
    return doc.dump();
}

// The messages a run showed, one after the other.
struct MessageLog : SilentUi {
    std::string text;
    void showMessage(const std::string& message) override { text += message; }
};

struct Program {
    TestFolder folder;
    std::unique_ptr<ProgramContext> context;

    // No file is written for an output or backup file that is none (the run makes it).
    Program(const std::optional<std::string>& outputBefore,
            const std::optional<std::string>& backupBefore) {
        folder.write("Cihazlar.Dat",
                     "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tPort\tIsaret\tGCTip\r\n"
                     "1\tGiriş\t1\t3\t0\t1\t0\r\n2\tÇıkış\t2\t2\t3\t1\t1\r\n");
        folder.write("SanalCihazlar.json", simulatorFile());
        if (outputBefore) folder.write("Hareketler.txt", *outputBefore);
        if (backupBefore) folder.write("Backup/" + today() + ".txt", *backupBefore);
        std::filesystem::create_directories(folder.file("Backup"));  // the operator's folder
        restart();
    }

    // The program started again (after a power cut): everything read anew from its files.
    void restart() {
        context = std::make_unique<ProgramContext>(folder.path());
        EXPECT_EQ(runStartup(*context), std::nullopt);
    }

    // The terminals' own memory: no power cut of the PC touches it.
    std::string terminals() const { return folder.file("SanalCihazlar.json"); }

    static std::string today() {
        const LocalDateTime now = localNow();
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", now.year, now.month, now.day);
        return text;
    }

    // One run as the window or kestrova-aktar makes it; the error text of a run that fails, or
    // of the device that broke off (a run log that cannot be written is said as a message).
    std::string run(const TransferOptions& options = {}) {
        SimulatedDevice device(folder.file("SanalCihazlar.json"));
        MessageLog ui;
        try {
            const TransferOutcome outcome = runAttendanceTransfer(*context, device, ui, options);
            messages = ui.text;
            exitStatus = transferExitStatus(outcome);
            if (!outcome.backupError.empty()) return outcome.backupError;
            for (const DeviceTransferItem& item : outcome.devices)
                if (item.Status == kAktarimHataIleKesildi)
                    return aboutDevice(deviceName(item), item.Failure);
            return ui.text.find("Aktarım günlüğü yazılamadı") != std::string::npos ? ui.text : "";
        } catch (const Error& e) {
            messages = ui.text;
            exitStatus = 1;
            return e.what();
        }
    }
    // Options that read `count` terminals at once, each with a simulated control of its own.
    TransferOptions inHand(int count, TransferOptions options = {}) const {
        options.paralel = count;
        options.controls = [file = terminals()] { return std::make_unique<SimulatedDevice>(file); };
        return options;
    }
    std::string messages;  // what the last run showed
    int exitStatus = 0;    // kestrova-aktar's exit status for the last run

    // Changes terminal `index` of the simulator file.
    template <typename Change>
    void changeTerminal(int index, Change&& change) {
        auto doc = nlohmann::json::parse(folder.read("SanalCihazlar.json"));
        change(doc["terminals"][index]);
        folder.write("SanalCihazlar.json", doc.dump());
    }

    std::string output() const { return readFile(context->OutputFilePath); }
    static std::string readFile(const std::string& path) { return readWholeFile(path); }
    std::string backup() const { return folder.read("Backup/" + today() + ".txt"); }
};

// The lines of `text`, sorted; a last line without its line break is one too.
inline std::vector<std::string> sortedLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    if (start < text.size()) lines.push_back(text.substr(start));
    std::sort(lines.begin(), lines.end());
    return lines;
}

// `actual` keeps the bytes `before` and holds the same lines as `expected`, each as often, and
// no torn one.
inline void expectSameRecords(const std::string& actual, const std::string& expected,
                              const std::string& before, const std::string& what) {
    EXPECT_EQ(actual.substr(0, before.size()), before) << what;
    EXPECT_EQ(actual.size(), expected.size()) << what;
    EXPECT_EQ(sortedLines(actual), sortedLines(expected)) << what;
}

// The journal entries left in a program folder.
inline int entriesLeftIn(const TestFolder& folder) {
    int n = 0;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder.file("Yarim"), ec), end; !ec && it != end;
         it.increment(ec))
        if (it->path().extension() == ".yarim") ++n;
    return n;
}

}  // namespace kestrova::test
