#include "transfer/TerminalsInHand.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "support/Error.h"
#include "transfer/AttendanceTransfer.h"

namespace kestrova {

std::string linkOf(const DeviceTransferItem& item) {
    switch (item.BaglantiTipi) {
        case 1:
            return "ag:" + item.IPAdres + ":" + std::to_string(item.Port);
        case 2:
            return "com:" + std::to_string(item.Port);
        case 3:
            return "usb";
        default:
            return {};
    }
}

namespace {

// What a terminal's thread tells the run's thread, in the order it happened.
struct Message {
    enum class Kind { Status, Progress, Read };
    Kind kind = Kind::Status;
    std::size_t index = 0;
    std::string text;
    std::int32_t percent = 0;
    std::optional<DeviceRead> read;
};

class Mailbox {
  public:
    void post(Message message) {
        {
            const std::lock_guard held(mutex_);
            messages_.push_back(std::move(message));
        }
        ready_.notify_one();
    }
    // Waits up to `ms` for messages; what came, in order.
    std::deque<Message> take(int ms) {
        std::unique_lock held(mutex_);
        ready_.wait_for(held, std::chrono::milliseconds(ms), [&] { return !messages_.empty(); });
        return std::exchange(messages_, {});
    }

  private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Message> messages_;
};

// The devices' entries are written in the list's order: each waits until every device before
// it has written its own or ended without one.
class EntryOrder {
  public:
    explicit EntryOrder(std::size_t count) : passed_(count, false) {}
    void pass(std::size_t index) {
        {
            const std::lock_guard held(mutex_);
            passed_[index] = true;
            while (first_ < passed_.size() && passed_[first_]) ++first_;
        }
        moved_.notify_all();
    }
    // False when the run stops or ends first.
    bool waitFor(std::size_t index) {
        std::unique_lock held(mutex_);
        moved_.wait(held, [&] { return released_ || first_ >= index; });
        return !released_;
    }
    // No device begins an entry any more.
    void release() {
        {
            const std::lock_guard held(mutex_);
            released_ = true;
        }
        moved_.notify_all();
    }

  private:
    std::mutex mutex_;
    std::condition_variable moved_;
    std::vector<bool> passed_;
    std::size_t first_ = 0;
    bool released_ = false;
};

// The shared state of one run in hand.
struct Shared {
    Shared(RunFiles& f, std::vector<DeviceTransferItem>& i) : files(f), items(i) {}

    RunFiles& files;
    std::vector<DeviceTransferItem>& items;
    Mailbox mailbox;
    EntryOrder entries{items.size()};
    std::atomic<bool> stop{false};
    // Devices before this index have their lines in the files (or none to place).
    std::atomic<std::size_t> placed{0};
};

// A device in hand reports as messages; its row is the run thread's to write.
class MessageReport : public DeviceReport {
  public:
    MessageReport(Shared& shared, std::size_t index) : shared_(shared), index_(index) {}
    void status(DeviceTransferItem& item, const char* text) override {
        item.Status = text;
        shared_.mailbox.post({Message::Kind::Status, index_, text, 0, std::nullopt});
    }
    void progress(DeviceTransferItem& item) override {
        shared_.mailbox.post({Message::Kind::Progress, index_, {}, item.Percent, std::nullopt});
    }
    bool stopRequested() override { return shared_.stop.load(); }
    bool itsTurn(const DeviceTransferItem&) override { return shared_.placed.load() == index_; }
    bool mayBegin(const DeviceTransferItem&) override { return shared_.entries.waitFor(index_); }
    void begun(const DeviceTransferItem&) override { shared_.entries.pass(index_); }
    bool stopBeforeLoad() override { return shared_.stop.load(); }

  private:
    Shared& shared_;
    std::size_t index_;
};

// The threads of the terminals in hand; each makes its own control, and makes it anew after a
// device that failed (a host process that died is not used again).
class Terminals {
  public:
    Terminals(Shared& shared, int count, const ControlMaker& make) : shared_(shared), make_(make) {
        for (int i = 0; i < count; ++i) threads_.emplace_back([this] { serve(); });
    }
    // Lets every thread end once the device in hand is done (one waiting for its turn to
    // begin is let go unread, a job not yet taken is dropped); never throws.
    ~Terminals() {
        shared_.entries.release();
        {
            const std::lock_guard held(mutex_);
            closing_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
    }

    void start(std::size_t index, bool yedekAl) {
        {
            const std::lock_guard held(mutex_);
            jobs_.push_back({index, yedekAl});
        }
        work_.notify_one();
    }

  private:
    struct Job {
        std::size_t index;
        bool yedekAl;
    };

    void serve() {
        std::unique_ptr<DeviceControl> control;
        for (;;) {
            Job job;
            {
                std::unique_lock held(mutex_);
                work_.wait(held, [&] { return closing_ || !jobs_.empty(); });
                if (closing_) return;
                job = jobs_.front();
                jobs_.pop_front();
            }
            DeviceTransferItem& item = shared_.items[job.index];
            MessageReport report(shared_, job.index);
            DeviceRead read;
            try {
                if (!control) control = make_();
                read = readDevice(shared_.files, *control, item, job.yedekAl, report);
            } catch (const std::exception& e) {
                // The control could not be made: nothing of the terminal was touched.
                item.Failure = e.what();
                read.outcome = DeviceRead::Outcome::TerminalFailed;
            }
            // Ended, with its entry or without one: the next device may begin its own.
            shared_.entries.pass(job.index);
            if (read.outcome == DeviceRead::Outcome::TerminalFailed ||
                read.outcome == DeviceRead::Outcome::ComponentFailed ||
                read.outcome == DeviceRead::Outcome::RunEnded || !read.brokenOff.empty())
                control.reset();
            shared_.mailbox.post({Message::Kind::Read, job.index, {}, 0, std::move(read)});
        }
    }

    Shared& shared_;
    const ControlMaker& make_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::deque<Job> jobs_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

// How often the run's thread looks at the operator's stop and lets the window draw while it
// waits for the terminals.
constexpr int kWaitMs = 20;

}  // namespace

void transferInHand(InHandRun& run, int count, const ControlMaker& make, bool& stopAfter) {
    std::vector<DeviceTransferItem>& items = run.outcome.devices;
    const std::size_t n = items.size();
    Shared shared(run.files, items);
    RowReport rows(run.table, run.ui, false);

    std::vector<std::optional<DeviceRead>> reads(n);
    std::vector<bool> settled(n, false), started(n, false);
    std::map<std::string, int> linksInHand;
    std::exception_ptr runError;
    std::size_t firstNotStarted = 0;
    int inHand = 0;
    {
        Terminals terminals(shared, count, make);
        const auto ending = [&] { return runError || stopAfter; };
        // Starts devices in the list's order while terminals are free; one whose link is in
        // hand waits, and the devices after it go first (their lines still wait for its turn).
        const auto startWhatCan = [&] {
            while (firstNotStarted < n && started[firstNotStarted]) ++firstNotStarted;
            for (std::size_t at = firstNotStarted; at < n && inHand < count; ++at) {
                if (started[at]) continue;
                DeviceTransferItem& item = items[at];
                const std::string link = linkOf(item);
                if (!link.empty() && linksInHand[link] > 0) continue;
                started[at] = true;
                if (run.settle(item)) {
                    settled[at] = true;
                    shared.entries.pass(at);
                    continue;
                }
                if (!link.empty()) ++linksInHand[link];
                ++inHand;
                terminals.start(at, run.yedekAl());
            }
        };
        // Places every device whose turn has come and whose read is back.
        const auto placeInOrder = [&] {
            for (std::size_t at = shared.placed; at < n; at = ++shared.placed) {
                if (settled[at]) continue;
                if (!reads[at]) return;
                DeviceRead& read = *reads[at];
                if (ending() && read.outcome == DeviceRead::Outcome::Spooled) {
                    // The run ended before its turn: its lines are safe in its spool and its
                    // entry, which the next run places.
                    DeviceTransferItem& item = items[at];
                    item.Failure = "aktarım, sırası gelmeden önceki bir hata ile kesildi";
                    item.LinesKept = "Cihazın bu aktarımda alınan satırları '" +
                                     read.journal->spoolPath() +
                                     "' dosyasında güvende; bir sonraki aktarım onları çıktı ve "
                                     "yedek dosyasına yazar";
                    run.outcome.linesOutside = true;
                    rows.status(item, kAktarimHataIleKesildi);
                    continue;
                }
                if (ending() && read.outcome == DeviceRead::Outcome::RunEnded) {
                    rows.status(items[at], kAktarimHataIleKesildi);
                    continue;
                }
                // Let go unread because the run ended: "Aktarılmadı", as the ones not started.
                if (ending() && read.outcome == DeviceRead::Outcome::Stopped) continue;
                try {
                    placeDevice(run.files, items[at], read, run.outcome, rows, stopAfter);
                } catch (...) {
                    runError = std::current_exception();
                }
            }
        };
        for (;;) {
            if (ending() || shared.stop)
                shared.entries.release();
            else
                startWhatCan();
            placeInOrder();
            if (shared.placed == n) break;
            if (inHand == 0 && (ending() || shared.stop)) break;
            for (Message& message : shared.mailbox.take(kWaitMs)) {
                DeviceTransferItem& item = items[message.index];
                switch (message.kind) {
                    case Message::Kind::Status:
                        SetDeviceStatusText(run.table, run.ui, item.RecId, message.text);
                        break;
                    case Message::Kind::Progress:
                        SetDeviceProgress(run.table, run.ui, item.RecId, message.percent, -1);
                        break;
                    case Message::Kind::Read:
                        reads[message.index] = std::move(message.read);
                        --inHand;
                        if (const std::string link = linkOf(item); !link.empty())
                            --linksInHand[link];
                        break;
                }
            }
            run.ui.processEvents();
            if (run.ui.cancelled()) shared.stop = true;
        }
    }
    // Stopped: the devices the run did not come to say so (after an error or a failed backup
    // file they are left for the caller to mark).
    if (!runError && !stopAfter && shared.stop)
        for (std::size_t at = 0; at < n; ++at)
            if (!started[at]) {
                run.outcome.stopped = true;
                rows.status(items[at], kAktarimDurduruldu);
            }
    if (runError) std::rethrow_exception(runError);
}

}  // namespace kestrova
