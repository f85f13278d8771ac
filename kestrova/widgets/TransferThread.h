#pragma once
// A transfer run on a thread of its own, so that the window's thread only shows and asks and
// never waits inside a terminal call. The run works on a copy of the program's context: the
// rows it changes in its copy of the device list wait, the latest of each row, until the
// window's timer takes them into its list (20 times a second: a device's every step posted as
// an event of its own would starve the window's timers under Wine while a box is open); what it
// says goes to the window's Ui in its order; what it asks is asked there, from the window's own
// event loop, while the run waits for the answer. "Durdur" reaches it through stop().

#include <QObject>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "program/ProgramContext.h"
#include "transfer/AttendanceTransfer.h"

namespace kestrova {

class RowFollower;
struct RowValues;

class TransferThread : public QObject {
  public:
    struct Ended {
        std::optional<TransferOutcome> outcome;  // none when it failed or was refused
        std::exception_ptr error;                // what ended it
    };

    // `cc` is the run's own control (made safe to call from any thread: TerminalWorker); `ui`
    // the window's, used on the window's thread only.
    TransferThread(ProgramContext& context, DeviceControl& cc, Ui& ui, QObject* parent = nullptr);
    // Stops the run, answers a question left open with "no" and waits for the run to end.
    // Never throws.
    ~TransferThread() override;
    TransferThread(const TransferThread&) = delete;
    TransferThread& operator=(const TransferThread&) = delete;

    // Starts a run with `options` (their report is given on the window's thread). `ended` is
    // called on the window's thread once the run has ended, after all that it said. The
    // window's context shows TransferRunning meanwhile. Throws, with nothing started, when the
    // run cannot be set up or one is under way already.
    void start(TransferOptions options, std::function<void(Ended)> ended);
    // The operator's "Durdur" or close (`by`, for the report): the run stops at its next safe
    // point.
    void stop(const std::string& by);
    bool running() const { return running_; }

  private:
    class RunUi;
    // The run's copy, its follower and its thread; throws, leaving them to start(), when one of
    // them cannot be made.
    void begin(TransferOptions options, std::function<void(Ended)> ended);
    // Runs `call` on the window's thread, unless the window is going.
    void post(std::function<void()> call);
    // Asks on the window's thread and waits for the answer; `otherwise` when the window goes.
    template <typename T>
    T ask(std::function<T()> question, T otherwise);
    // Takes the rows that changed since the last time into the window's device list.
    void takeRows();
    // Lets go of the run's copy, its follower and its Ui: the window runs no transfer.
    void letGo();
    // Shows an error on the window's thread, whatever happens to the box itself.
    void sayQuietly(const std::string& text) noexcept;

    ProgramContext& context_;
    DeviceControl& cc_;
    Ui& ui_;
    std::unique_ptr<ProgramContext> runContext_;
    std::unique_ptr<RowFollower> follower_;
    std::unique_ptr<RunUi> runUi_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;  // guards going_, stoppedBy_, changedRows_ and the answers
    std::string stoppedBy_;
    std::vector<RowValues> changedRows_;  // the latest values of each row not yet taken
    QTimer rowTimer_;
    std::condition_variable answered_;
    bool going_ = false;
    bool running_ = false;  // from start() to `ended`, on the window's thread
    // Joined at the next start or at the end: a thread that has said its last is gone by then,
    // and the window never waits for a thread to wind down.
    std::thread thread_;
};

}  // namespace kestrova
