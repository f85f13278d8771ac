#pragma once
// A Ui for tests: records what was shown and answers questions from a queue (No when empty).

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "program/Ui.h"

namespace kestrova::test {

class ScriptedUi : public Ui {
  public:
    std::vector<std::string> messages;   // plain message boxes
    std::vector<std::string> questions;  // "caption|text"
    std::vector<std::string> errors;
    std::deque<bool> answers;
    std::deque<Answer> threeWay;
    int eventsProcessed = 0;
    int repaints = 0;

    void showMessage(const std::string& text) override {
        messages.push_back(text);
        if (progressOpen) ++messagesOverProgress;
        if (onMessage) onMessage(text);
    }
    bool confirm(const std::string& caption, const std::string& text) override {
        questions.push_back(caption + "|" + text);
        if (answers.empty()) return false;
        const bool answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // Recorded as "caption|text|Hayır": the default answer is No.
    bool confirmDefaultNo(const std::string& caption, const std::string& text) override {
        return confirm(caption, text + "|Hayır");
    }
    // Recorded as "caption|text|Evet/Hayır/İptal"; answered from `threeWay` ("İptal" when empty).
    Answer askYesNoCancel(const std::string& caption, const std::string& text) override {
        questions.push_back(caption + "|" + text + "|Evet/Hayır/İptal");
        if (threeWay.empty()) return Answer::Cancel;
        const Answer answer = threeWay.front();
        threeWay.pop_front();
        return answer;
    }
    void showError(const std::string& text) override { errors.push_back(text); }
    void processEvents() override {
        ++eventsProcessed;
        if (onProcessEvents) onProcessEvents();
    }
    void repaint() override { ++repaints; }
    std::optional<std::string> chooseOutputFile(const std::string& currentFile) override {
        fileDialogStarts.push_back(currentFile);
        return chosenFile;
    }

    void showProgress(const std::string& text, std::int64_t done, std::int64_t total) override {
        progress.push_back(text + " " + std::to_string(done) + "/" + std::to_string(total));
        progressOpen = true;
    }
    // The operator presses "İptal" once the command asked this many times.
    bool cancelled() override { return cancelAfter >= 0 && ++cancelChecks > cancelAfter; }
    void endProgress() override {
        ++progressEnded;
        progressOpen = false;
    }

    std::vector<std::string> progress;
    int cancelAfter = -1, cancelChecks = 0, progressEnded = 0;
    bool progressOpen = false;
    int messagesOverProgress = 0;           // messages shown while a progress was still open
    std::optional<std::string> chosenFile;  // what the file dialog gives
    std::function<void()> onProcessEvents;  // what the person does while events are let through
    std::function<void(const std::string&)> onMessage;  // called as each message is shown
    std::vector<std::string> fileDialogStarts;          // the file each dialog opened on
};

}  // namespace kestrova::test
