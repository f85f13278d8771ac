#include "widgets/TransferThread.h"

#include <QMetaObject>
#include <algorithm>

#include "data/RowFollower.h"
#include "support/Error.h"
#include "transfer/RunReport.h"

namespace kestrova {

// The run's Ui: speaks to the window's through messages.
class TransferThread::RunUi : public Ui {
  public:
    explicit RunUi(TransferThread& owner) : owner_(owner) {}
    void showMessage(const std::string& text) override {
        owner_.post([this, text] { owner_.ui_.showMessage(text); });
    }
    void showError(const std::string& text) override {
        owner_.post([this, text] { owner_.ui_.showError(text); });
    }
    bool confirm(const std::string& caption, const std::string& text) override {
        return owner_.ask<bool>([=, this] { return owner_.ui_.confirm(caption, text); }, false);
    }
    bool confirmDefaultNo(const std::string& caption, const std::string& text) override {
        return owner_.ask<bool>([=, this] { return owner_.ui_.confirmDefaultNo(caption, text); },
                                false);
    }
    Answer askYesNoCancel(const std::string& caption, const std::string& text) override {
        return owner_.ask<Answer>([=, this] { return owner_.ui_.askYesNoCancel(caption, text); },
                                  Answer::Cancel);
    }
    std::optional<std::string> chooseOutputFile(const std::string& currentFile) override {
        return owner_.ask<std::optional<std::string>>(
            [=, this] { return owner_.ui_.chooseOutputFile(currentFile); }, std::nullopt);
    }
    // The window keeps its own events going; its rows come through the follower.
    void processEvents() override {}
    void repaint() override {}
    bool cancelled() override { return owner_.stop_; }
    std::string cancelledBy() override {
        const std::lock_guard lock(owner_.mutex_);
        return owner_.stoppedBy_;
    }

  private:
    TransferThread& owner_;
};

TransferThread::TransferThread(ProgramContext& context, DeviceControl& cc, Ui& ui, QObject* parent)
    : QObject(parent), context_(context), cc_(cc), ui_(ui) {
    rowTimer_.setInterval(50);
    connect(&rowTimer_, &QTimer::timeout, this, &TransferThread::takeRows);
}

TransferThread::~TransferThread() {
    {
        const std::lock_guard lock(mutex_);
        going_ = true;
        // The program ends while a run goes: it stops as a close stops it.
        if (stoppedBy_.empty()) stoppedBy_ = "programın kapanmasıyla";
    }
    answered_.notify_all();
    stop_ = true;
    if (thread_.joinable()) thread_.join();
}

void TransferThread::stop(const std::string& by) {
    {
        const std::lock_guard lock(mutex_);
        if (stoppedBy_.empty()) stoppedBy_ = by;
    }
    stop_ = true;
}

void TransferThread::post(std::function<void()> call) {
    // Under the lock: once the window is going no message is posted to it.
    const std::lock_guard lock(mutex_);
    if (!going_) QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

template <typename T>
T TransferThread::ask(std::function<T()> question, T otherwise) {
    auto answer = std::make_shared<std::optional<T>>();
    post([this, answer, question = std::move(question), otherwise] {
        // A question that could not be asked is answered as one that cannot ask would be.
        T given = otherwise;
        try {
            given = question();
        } catch (const std::exception& e) {
            sayQuietly(e.what());
        } catch (...) {
            sayQuietly("Beklenmeyen bir hata oluştu.");
        }
        {
            const std::lock_guard lock(mutex_);
            *answer = std::move(given);
        }
        answered_.notify_all();
    });
    std::unique_lock lock(mutex_);
    answered_.wait(lock, [&] { return answer->has_value() || going_; });
    return answer->has_value() ? std::move(**answer) : otherwise;
}

void TransferThread::sayQuietly(const std::string& text) noexcept {
    try {
        ui_.showError(withFullStop(text));
    } catch (...) {
        // the box itself failed: there is nowhere left to say it
    }
}

void TransferThread::takeRows() {
    std::vector<RowValues> rows;
    {
        const std::lock_guard lock(mutex_);
        rows.swap(changedRows_);
    }
    if (!follower_) return;
    MemTable& shown = context_.DataModul.CihazTable;
    // Many rows at once (the run's start clears them all): one redraw for them.
    const bool many = rows.size() > 64;
    if (many) shown.disableControls();
    for (const RowValues& row : rows)
        shown.updateStoredRow(row.recId, follower_->columns(), row.cells);
    if (many) shown.enableControls();
}

void TransferThread::start(TransferOptions options, std::function<void(Ended)> ended) {
    if (running()) throw Error("Bir aktarım zaten sürüyor; bitmesini bekleyin");
    if (thread_.joinable()) thread_.join();
    stop_ = false;
    stoppedBy_.clear();
    try {
        begin(std::move(options), std::move(ended));
    } catch (...) {
        letGo();  // nothing runs: the window is as it was
        throw;
    }
}

void TransferThread::letGo() {
    rowTimer_.stop();
    follower_.reset();
    runUi_.reset();
    runContext_.reset();
    context_.TransferRunning = false;
    running_ = false;
}

void TransferThread::begin(TransferOptions options, std::function<void(Ended)> ended) {
    MemTable& shown = context_.DataModul.CihazTable;
    if (shown.isOpen() && shown.editing()) {
        // A row being edited is completed first (posted when a value changed), as a walk over
        // the rows would: the run's copy starts from what the list holds.
        RowWalk walk(shown);
        shown.first();
    }
    runContext_ = copyForRun(context_);
    runUi_ = std::make_unique<RunUi>(*this);
    if (runContext_->DataModul.CihazTable.isOpen())
        follower_ = std::make_unique<RowFollower>(
            runContext_->DataModul.CihazTable,
            std::vector<std::string>{"Aciklama", "TransferDurumu"},
            [this](std::vector<RowValues> rows) {
                const std::lock_guard lock(mutex_);
                for (RowValues& row : rows) {
                    const auto same = std::find_if(
                        changedRows_.begin(), changedRows_.end(),
                        [&](const RowValues& waiting) { return waiting.recId == row.recId; });
                    if (same != changedRows_.end())
                        same->cells = std::move(row.cells);
                    else
                        changedRows_.push_back(std::move(row));
                }
            });
    rowTimer_.start();
    if (options.report)
        options.report = [this, report = std::move(options.report)](const RunReport& said) {
            post([this, report, said] {
                try {
                    report(said);
                } catch (const std::exception& e) {
                    sayQuietly(e.what());
                }
            });
        };
    context_.TransferRunning = true;
    running_ = true;
    thread_ = std::thread([this, options = std::move(options), ended = std::move(ended)] {
        std::shared_ptr<Ended> end;
        try {
            end = std::make_shared<Ended>();
            end->outcome = runAttendanceTransfer(*runContext_, cc_, *runUi_, options);
        } catch (...) {
            if (end) end->error = std::current_exception();
        }
        // The last message: every row and word of the run is before it. Without memory for it
        // the window cannot be told, and stays as it is until it is closed.
        try {
            if (!end) end = std::make_shared<Ended>();
            post([this, end, ended] {
                takeRows();
                letGo();
                ended(std::move(*end));
            });
        } catch (...) {
        }
    });
}

}  // namespace kestrova
