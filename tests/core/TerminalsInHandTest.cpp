// Several terminals in hand at once: the files are byte for byte what one at a time gives,
// terminals on one link are never in hand together, and a control that fails takes only its
// own terminal.
#include <gtest/gtest.h>

#include <map>
#include <mutex>

#include <nlohmann/json.hpp>

#include "ScriptedUi.h"
#include "TestFolder.h"
#include "TransferProgram.h"
#include "device/SimulatedDevice.h"
#include "journal/DeviceJournal.h"
#include "program/Startup.h"
#include "support/Text.h"
#include "transfer/AttendanceTransfer.h"
#include "transfer/TerminalsInHand.h"

namespace kestrova {
namespace {

using test::MessageLog;
using test::TestFolder;

struct Terminal {
    int link;  // 1 Ethernet, 2 COM, 3 USB
    int port;  // TCP port or COM number
    int records;
    int delayMs = 0;
    int breaksAfter = -1;  // fetches before the line breaks
    bool reachable = true;
};

// A program folder whose device list has one row per terminal, in order, all ticked.
class Site {
  public:
    explicit Site(const std::vector<Terminal>& terminals, const std::string& before = "eski") {
        std::string devices =
            "CihazNo\tCihazAdi\tMakineNo\tBaglantiTipi\tIPAdres\tPort\tIsaret\tGCTip\r\n";
        nlohmann::json list = nlohmann::json::array();
        for (std::size_t i = 0; i < terminals.size(); ++i) {
            const Terminal& t = terminals[i];
            const int number = static_cast<int>(i) + 1;
            const std::string ip = format("10.0.0.%d", number);
            devices += format("%d\tCihaz %d\t%d\t%d\t%s\t%d\t1\t0\r\n", number, number, number,
                              t.link, t.link == 1 ? ip.c_str() : "", t.port);
            nlohmann::json terminal = {
                {"name", format("Cihaz %d", number)},
                {"machineNumber", number},
                {"reachable", t.reachable},
                {"generateLog", {{"count", t.records}, {"seed", number}, {"from", "2024-01-01"}}},
                {"faults",
                 {{"errorAfterFetches", t.breaksAfter},
                  {"errorText", "Hat koptu"},
                  {"callDelayMs", t.delayMs}}}};
            if (t.link == 1) terminal["ethernet"] = {{"ip", ip}, {"port", t.port}, {"password", 0}};
            if (t.link == 2) terminal["serialPort"] = t.port;
            if (t.link == 3) terminal["usb"] = true;
            list.push_back(terminal);
        }
        folder.write("Cihazlar.Dat", devices);
        folder.write("SanalCihazlar.json", nlohmann::json{{"terminals", list}}.dump());
        folder.write("Hareketler.txt", before);
        folder.write("Backup/" + test::Program::today() + ".txt", before);
        context = std::make_unique<ProgramContext>(folder.path());
        EXPECT_EQ(runStartup(*context), std::nullopt);
    }

    TransferOutcome run(int inHand, std::function<std::unique_ptr<DeviceControl>()> make = {}) {
        const std::string terminals = folder.file("SanalCihazlar.json");
        SimulatedDevice own(terminals);
        TransferOptions options;
        options.paralel = inHand;
        options.controls =
            make ? make : [terminals] { return std::make_unique<SimulatedDevice>(terminals); };
        return runAttendanceTransfer(*context, own, ui, options);
    }

    std::string output() const { return folder.read("Hareketler.txt"); }
    std::string backup() const { return folder.read("Backup/" + test::Program::today() + ".txt"); }
    std::vector<std::string> statuses(const TransferOutcome& outcome) const {
        std::vector<std::string> all;
        for (const DeviceTransferItem& item : outcome.devices) all.push_back(item.Status);
        return all;
    }

    TestFolder folder;
    std::unique_ptr<ProgramContext> context;
    MessageLog ui;
};

// Terminals of every kind: some slow, so that later ones are done first; two on one COM port,
// two on USB, one that does not answer, one whose line breaks half-way, one with no records.
const std::vector<Terminal> kSite = {
    {1, 5005, 400, 1},
    {2, 3, 150},
    {1, 5005, 30},
    {3, 0, 200},
    {2, 3, 120, 1},
    {1, 5006, 0},
    {1, 5007, 50, 0, -1, false},
    {3, 0, 80},
    {1, 5008, 300, 0, 140},
    {2, 4, 60},
    {1, 5009, 500},
    {1, 5010, 10, 3},
};

TEST(TerminalsInHand, TheFilesAreByteForByteWhatOneAtATimeGives) {
    Site one(kSite), eight(kSite);
    const TransferOutcome first = one.run(1);
    const TransferOutcome side = eight.run(8);
    EXPECT_EQ(eight.output(), one.output());
    EXPECT_EQ(eight.backup(), one.backup());
    EXPECT_EQ(eight.statuses(side), one.statuses(first));
    EXPECT_EQ(side.lines, first.lines);
    EXPECT_EQ(transferExitStatus(side), transferExitStatus(first));
    EXPECT_GT(first.lines, 1500);
    // The broken terminal's rest and the unreachable one's records come with the next runs,
    // after the others' new ones, the same way.
    one.run(1);
    eight.run(8);
    EXPECT_EQ(eight.output(), one.output());
    EXPECT_EQ(eight.backup(), one.backup());
}

// Counts the terminals in hand at once, overall and per link, through every control made.
struct Probe {
    std::mutex mutex;
    std::map<std::string, int> links;
    int inHand = 0, most = 0;
    bool linkShared = false;
};

class ProbedDevice : public SimulatedDevice {
  public:
    ProbedDevice(const std::string& file, Probe& probe) : SimulatedDevice(file), probe_(probe) {}
    bool ConnectNetwork(std::int32_t m, const std::string& ip, std::int32_t port,
                        std::int32_t password) override {
        return enter(SimulatedDevice::ConnectNetwork(m, ip, port, password),
                     "ag:" + ip + ":" + std::to_string(port));
    }
    bool ConnectSerial(std::int32_t m, std::int32_t port, std::int32_t baud) override {
        return enter(SimulatedDevice::ConnectSerial(m, port, baud),
                     port == 0 ? "usb" : "com:" + std::to_string(port));
    }
    void Disconnect() override {
        SimulatedDevice::Disconnect();
        if (link_.empty()) return;
        const std::lock_guard held(probe_.mutex);
        --probe_.links[link_];
        --probe_.inHand;
        link_.clear();
    }

  private:
    bool enter(bool connected, const std::string& link) {
        if (!connected) return false;
        const std::lock_guard held(probe_.mutex);
        if (++probe_.links[link] > 1) probe_.linkShared = true;
        probe_.most = std::max(probe_.most, ++probe_.inHand);
        link_ = link;
        return true;
    }
    Probe& probe_;
    std::string link_;
};

TEST(TerminalsInHand, TerminalsOnOneLinkAreNeverInHandTogether) {
    std::vector<Terminal> terminals;
    for (int i = 0; i < 6; ++i) terminals.push_back({2, 3, 20, 1});  // one COM port
    for (int i = 0; i < 6; ++i) terminals.push_back({3, 0, 20, 1});  // the USB link
    for (int i = 0; i < 6; ++i) terminals.push_back({1, 6000 + i, 20, 1});
    Site site(terminals);
    Probe probe;
    const std::string file = site.folder.file("SanalCihazlar.json");
    const TransferOutcome outcome =
        site.run(4, [&] { return std::make_unique<ProbedDevice>(file, probe); });
    EXPECT_EQ(outcome.completed, 18);
    EXPECT_FALSE(probe.linkShared);
    EXPECT_EQ(probe.most, 4);
    EXPECT_EQ(probe.inHand, 0);  // every terminal let go
}

// A control that dies (a host process gone) ends only its own terminal; one that cannot even be
// made fails its device with its reason. The others are read, and the next run reads it.
TEST(TerminalsInHand, AFailingControlTakesOnlyItsOwnTerminal) {
    Site site({{3, 0, 40}, {1, 5005, 30}, {2, 3, 20}, {1, 5006, 10}});
    const std::string file = site.folder.file("SanalCihazlar.json");
    struct DyingDevice : SimulatedDevice {
        using SimulatedDevice::SimulatedDevice;
        bool ConnectSerial(std::int32_t m, std::int32_t port, std::int32_t baud) override {
            if (port == 3) throw DeviceError("cihazın süreci beklenmedik biçimde sona erdi");
            return SimulatedDevice::ConnectSerial(m, port, baud);
        }
    };
    std::mutex made;
    int controls = 0;
    const TransferOutcome outcome = site.run(2, [&]() -> std::unique_ptr<DeviceControl> {
        const std::lock_guard held(made);
        if (++controls == 1) throw Error("cihaz süreci başlatılamadı");
        return std::make_unique<DyingDevice>(file);
    });
    // The first control made, for one of the first two terminals (whichever thread came
    // first), could not be made; the COM terminal's control dies in its connect.
    const int notMade = outcome.devices[0].Failure == "cihaz süreci başlatılamadı" ? 0 : 1;
    EXPECT_EQ(outcome.devices[notMade].Status, kAktarimHataIleKesildi);
    EXPECT_EQ(outcome.devices[notMade].Failure, "cihaz süreci başlatılamadı");
    EXPECT_EQ(outcome.devices[1 - notMade].Status, kAktarimTamamlandi);
    EXPECT_EQ(outcome.devices[3].Status, kAktarimTamamlandi);
    EXPECT_EQ(outcome.devices[2].Status, kAktarimHataIleKesildi);
    EXPECT_EQ(outcome.devices[2].Failure, "cihazın süreci beklenmedik biçimde sona erdi");
    EXPECT_EQ(transferExitStatus(outcome), 1);

    const TransferOutcome next = site.run(2);
    EXPECT_EQ(next.completed, 4);
    EXPECT_EQ(transferExitStatus(next), 0);
    EXPECT_EQ(static_cast<int>(test::sortedLines(site.output()).size()), 1 + 40 + 30 + 20 + 10);
}

// "Durdur" while terminals are in hand: the ones being read are finished and placed, the rest
// say they were stopped, and the next run reads them; nothing is doubled or lost.
TEST(TerminalsInHand, AStopFinishesTheTerminalsBeingReadAndStartsNoMore) {
    std::vector<Terminal> terminals;
    for (int i = 0; i < 8; ++i) terminals.push_back({1, 7000 + i, 30, 2});
    Site site(terminals), reference(terminals);
    struct StoppingUi : MessageLog {
        int asked = 0;
        bool cancelled() override { return ++asked > 3; }
    } stopping;
    const std::string file = site.folder.file("SanalCihazlar.json");
    SimulatedDevice own(file);
    TransferOptions options;
    options.paralel = 3;
    options.controls = [file] { return std::make_unique<SimulatedDevice>(file); };
    const TransferOutcome stopped = runAttendanceTransfer(*site.context, own, stopping, options);
    EXPECT_TRUE(stopped.stopped);
    EXPECT_LT(stopped.completed, 8);
    EXPECT_EQ(stopped.devices.back().Status, kAktarimDurduruldu);
    EXPECT_EQ(test::entriesLeftIn(site.folder), 0);

    site.run(3);
    reference.run(1);
    EXPECT_EQ(test::sortedLines(site.output()), test::sortedLines(reference.output()));
    EXPECT_EQ(test::sortedLines(site.backup()), test::sortedLines(reference.backup()));
}

// A recovery finishes entries in the order they were written: a slow terminal first in the
// list still writes its entry before the quick ones after it.
TEST(TerminalsInHand, EntriesAreWrittenInTheListsOrder) {
    std::vector<Terminal> terminals = {{1, 5005, 5, 60, 0}};
    for (int i = 0; i < 3; ++i) terminals.push_back({1, 5006 + i, 5, 0, 0});
    Site site(terminals);
    site.run(4);  // every line breaks at its first record: each entry stays for the rest
    std::vector<std::int32_t> written;
    for (const DeviceJournal& journal : readJournalEntries(*site.context).entries)
        written.push_back(journal.entry().device.CihazNo);
    EXPECT_EQ(written, (std::vector<std::int32_t>{1, 2, 3, 4}));
}

TEST(TerminalsInHand, LinksAreTheRouteATerminalIsReachedBy) {
    DeviceTransferItem item;
    item.IPAdres = "10.0.0.1";
    item.Port = 5005;
    const std::pair<int, std::string> cases[] = {
        {1, "ag:10.0.0.1:5005"}, {2, "com:5005"}, {3, "usb"}, {0, ""}, {4, ""}};
    for (const auto& [type, link] : cases) {
        item.BaglantiTipi = type;
        EXPECT_EQ(linkOf(item), link) << type;
    }
}

}  // namespace
}  // namespace kestrova
