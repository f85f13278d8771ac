#pragma once
// How the commands of the core speak to the operator. The window program implements it with
// message boxes, the command-line transfer on the console, the tests with scripted answers.

#include <cstdint>
#include <optional>
#include <string>

namespace kestrova {

class Ui {
  public:
    virtual ~Ui() = default;
    // A plain message box with an OK button.
    virtual void showMessage(const std::string& text) = 0;
    // A Yes/No question with the warning icon and Yes as the default button; true for Yes.
    virtual bool confirm(const std::string& caption, const std::string& text) = 0;
    // The same question with "Hayır" as the default button, for an answer that loses data.
    virtual bool confirmDefaultNo(const std::string& caption, const std::string& text) = 0;
    // A question with "Evet", "Hayır" and "İptal", "Evet" the default; closing it is "İptal".
    // A Ui that cannot ask answers "İptal", which changes nothing.
    enum class Answer { Yes, No, Cancel };
    virtual Answer askYesNoCancel(const std::string& caption, const std::string& text) {
        (void)caption;
        (void)text;
        return Answer::Cancel;
    }
    // The standard error box (error icon, the application's title); the text as it is given.
    virtual void showError(const std::string& text) = 0;
    // Lets the user interface process its pending messages (repaint and input).
    virtual void processEvents() = 0;
    // Repaints the transfer grid at once.
    virtual void repaint() = 0;
    // The standard file dialog for the output file, titled, with a text-file filter, opened on
    // `currentFile` (its folder, its name filled in); a file that does not exist yet may be
    // named too: the chosen file's full path with the platform's separators, or no value when
    // the operator cancels.
    virtual std::optional<std::string> chooseOutputFile(const std::string& currentFile) = 0;

    // A long command's progress, "<text>: done / total" (total 0: not known), with "İptal";
    // the user interface keeps answering while it is shown. cancelled() is true once the
    // operator asked to stop; the command stops at its next safe point. endProgress() closes it.
    virtual void showProgress(const std::string&, std::int64_t, std::int64_t) {}
    virtual bool cancelled() { return false; }
    // How the operator asked to stop, for the run's report ("\"Durdur\" düğmesiyle"); empty
    // when it is not known.
    virtual std::string cancelledBy() { return {}; }
    virtual void endProgress() {}
};

// Closes the progress however the command ends.
class ProgressScope {
  public:
    explicit ProgressScope(Ui& ui) : ui_(ui) {}
    ~ProgressScope() {
        try {
            ui_.endProgress();
        } catch (...) {
        }
    }
    ProgressScope(const ProgressScope&) = delete;
    ProgressScope& operator=(const ProgressScope&) = delete;

  private:
    Ui& ui_;
};

// A Ui that answers nothing and shows nothing, for commands run where nobody looks.
class SilentUi : public Ui {
  public:
    void showMessage(const std::string&) override {}
    bool confirm(const std::string&, const std::string&) override { return false; }
    bool confirmDefaultNo(const std::string&, const std::string&) override { return false; }
    void showError(const std::string&) override {}
    void processEvents() override {}
    void repaint() override {}
    std::optional<std::string> chooseOutputFile(const std::string&) override {
        return std::nullopt;
    }
};

}  // namespace kestrova
