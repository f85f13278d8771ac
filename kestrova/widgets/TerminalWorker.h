#pragma once
// The one thread that owns the device-control component and makes every terminal call, so that
// the window keeps answering while a terminal takes seconds or minutes to reply. On Windows the
// thread is a single-threaded COM apartment: it initialises COM apartment-threaded, creates the
// control there, pumps messages while it waits for work (Qt's event loop does), and releases the
// control and uninitialises COM on that thread when it ends. Elsewhere the same thread runs
// without COM.

#include <QThread>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

#include "device/DeviceControl.h"

namespace kestrova {

class TerminalWorker {
  public:
    using ControlFactory = std::function<std::unique_ptr<DeviceControl>()>;
    // The control is created by `make` on the worker thread; what it throws is thrown here.
    explicit TerminalWorker(ControlFactory make);
    // A control made elsewhere that may be called from any thread (the simulated terminals, the
    // tests' fakes); it must outlive the worker.
    explicit TerminalWorker(DeviceControl& borrowed);
    // Waits for the call in hand, then ends the thread. Never throws.
    ~TerminalWorker();
    TerminalWorker(const TerminalWorker&) = delete;
    TerminalWorker& operator=(const TerminalWorker&) = delete;

    // Runs `call(control)` on the worker and returns what it returns or throws what it throws.
    // Meanwhile the calling thread, when it is the window's, goes on handling its events (input,
    // painting, timers); a call made from such an event waits behind the one in hand.
    template <typename Call>
    auto run(Call&& call) -> std::invoke_result_t<Call&, DeviceControl&> {
        using Result = std::invoke_result_t<Call&, DeviceControl&>;
        if constexpr (std::is_void_v<Result>) {
            runErased([&](DeviceControl& cc) { call(cc); });
        } else {
            std::optional<Result> result;
            runErased([&](DeviceControl& cc) { result.emplace(call(cc)); });
            return std::move(*result);
        }
    }

    // True while a call is on the worker.
    bool busy() const { return inFlight_.load() > 0; }

  private:
    class Thread;
    void start(ControlFactory make);
    void runErased(const std::function<void(DeviceControl&)>& call);

    std::unique_ptr<Thread> thread_;
    std::atomic<int> inFlight_{0};
};

}  // namespace kestrova
