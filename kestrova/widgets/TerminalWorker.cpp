#include "widgets/TerminalWorker.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#ifdef _WIN32
#include <objbase.h>
#endif

namespace kestrova {

class TerminalWorker::Thread : public QThread {
  public:
    Thread(ControlFactory make, DeviceControl* borrowed)
        : make_(std::move(make)), control_(borrowed) {}

    // Known once the thread has created its control (or failed to).
    std::future<void> ready() { return ready_.get_future(); }
    QObject* receiver() const { return receiver_.get(); }
    DeviceControl& control() const { return *control_; }

  protected:
    void run() override {
#ifdef _WIN32
        const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        const bool comReady = SUCCEEDED(com);
#endif
        try {
            receiver_ = std::make_unique<QObject>();
            if (make_) {
                owned_ = make_();
                control_ = owned_.get();
            }
            ready_.set_value();
            exec();
        } catch (...) {
            ready_.set_exception(std::current_exception());
        }
        // Released on the thread that made it, inside its apartment.
        owned_.reset();
        receiver_.reset();
#ifdef _WIN32
        if (comReady) CoUninitialize();
#endif
    }

  private:
    ControlFactory make_;
    std::unique_ptr<DeviceControl> owned_;
    DeviceControl* control_;
    std::unique_ptr<QObject> receiver_;
    std::promise<void> ready_;
};

TerminalWorker::TerminalWorker(ControlFactory make) {
    start(std::move(make));
}

TerminalWorker::TerminalWorker(DeviceControl& borrowed) {
    thread_ = std::make_unique<Thread>(ControlFactory{}, &borrowed);
    std::future<void> ready = thread_->ready();
    thread_->start();
    ready.get();
}

void TerminalWorker::start(ControlFactory make) {
    thread_ = std::make_unique<Thread>(std::move(make), nullptr);
    std::future<void> ready = thread_->ready();
    thread_->start();
    try {
        ready.get();
    } catch (...) {
        thread_->wait();
        throw;
    }
}

TerminalWorker::~TerminalWorker() {
    thread_->quit();
    thread_->wait();
}

namespace {

struct Job {
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    std::exception_ptr error;
};

}  // namespace

void TerminalWorker::runErased(const std::function<void(DeviceControl&)>& call) {
    auto job = std::make_shared<Job>();
    QCoreApplication* app = QCoreApplication::instance();
    const bool windowThread = app && QThread::currentThread() == app->thread();
    ++inFlight_;
    QMetaObject::invokeMethod(
        thread_->receiver(),
        [this, job, &call, app, windowThread] {
            std::exception_ptr error;
            try {
                call(thread_->control());
            } catch (...) {
                error = std::current_exception();
            }
            {
                const std::lock_guard lock(job->mutex);
                job->error = error;
                job->done = true;
            }
            job->finished.notify_all();
            // Wakes the window's thread, which waits for events rather than on the job.
            if (windowThread)
                QMetaObject::invokeMethod(
                    app, [] {}, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    const auto isDone = [&] {
        const std::lock_guard lock(job->mutex);
        return job->done;
    };
    if (windowThread) {
        // Events keep being handled, a quit of the event loop included: the call is waited for
        // all the same, since its caller needs its result.
        // The window's events are handled every few milliseconds while the call runs, and the
        // job's end wakes the wait at once. The dispatcher's own blocking wait is not used: under
        // Wine it now and then missed the wake-up inside nested modal loops and waited for ever.
        while (!isDone()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            std::unique_lock lock(job->mutex);
            job->finished.wait_for(lock, std::chrono::milliseconds(5), [&] { return job->done; });
        }
    } else {
        std::unique_lock lock(job->mutex);
        job->finished.wait(lock, [&] { return job->done; });
    }
    --inFlight_;
    if (job->error) std::rethrow_exception(job->error);
}

}  // namespace kestrova
