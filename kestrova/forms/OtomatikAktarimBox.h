#pragma once
// The "Otomatik aktarım" frame of the "Ayarlar" page: scheduled transfers of this program folder
// switched on and off, every day at a time or at one of the offered intervals. Ticking it makes
// the system's scheduler start kestrova-otomatik (on Windows a Task Scheduler task of this
// folder, on Linux the user's crontab entry); the frame reads back what is scheduled when the
// page opens. A scheduled run reads the new records only, and the frame says so, with whether it
// runs while nobody is logged on. It also shows the last run that the schedule started.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QTimeEdit>
#include <functional>
#include <optional>
#include <string>

#include "program/ProgramContext.h"
#include "program/Ui.h"
#include "support/SecretText.h"
#include "transfer/Schedule.h"

namespace kestrova {

class OtomatikAktarimBox : public QGroupBox {
  public:
    // Reads nothing yet: the page calls load() when it is shown.
    OtomatikAktarimBox(ProgramContext& context, Ui& ui, QWidget* parent);

    // Shows what is scheduled for this folder and the last scheduled run; a schedule of an
    // earlier version (with --backups, or the one task of every folder) is rewritten and said.
    // Errors are shown; nothing escapes.
    void load();
    // Makes the system's scheduler follow the choice shown and keeps it in Ayarlar.ini.
    void apply();

    // Windows: asks for the account's password when a task is registered; no value when the
    // operator cancels, an empty text for none (the task then runs only while logged on).
    // Held only in wiped buffers (SecretText).
    std::function<std::optional<SecretText>(const std::string& account)> askPassword;

    QCheckBox* OtomatikBox;
    QRadioButton* GunlukRadio;
    QTimeEdit* SaatEdit;
    QRadioButton* AralikRadio;
    QComboBox* AralikCombo;
    QLabel* NotLabel;
    QLabel* SonAktarimLabel;

  private:
    void loadSchedule();
    std::string saidLoadError_;  // an error of load() already said: not said at every opening
    TransferSchedule shown() const;
    void show(const TransferSchedule& schedule, bool runsLoggedOff);
    void showLastRun();
    // An entry of the scheduler that the frame's choices cannot show: said as it is, read-only.
    void showUnrepresented(const std::string& line);
    std::optional<std::optional<SecretText>> passwordForTask();

    ProgramContext& context_;
    Ui& ui_;
    TransferSchedule shownLast_;  // what show() put on the frame: apply() leaves it alone
};

}  // namespace kestrova
