#pragma once
// The "Otomatik aktarım" frame of the "Ayarlar" page: scheduled transfers switched on and off,
// every day at a time or every so many minutes, with the page's backups setting. On Windows it
// creates, changes or removes the Task Scheduler task and shows what is scheduled; elsewhere it
// shows the crontab line to use. It also shows the last unattended run's time and result.

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimeEdit>
#include <functional>

#include "program/ProgramContext.h"
#include "program/Ui.h"
#include "transfer/Schedule.h"

namespace kestrova {

class OtomatikAktarimBox : public QGroupBox {
  public:
    // `backups` tells the page's "Cihazlardan yedekleri al" box.
    OtomatikAktarimBox(ProgramContext& context, Ui& ui, std::function<bool()> backups,
                       QWidget* parent);

    // Shows what is scheduled (read back from the system on Windows) and the last unattended
    // run; changes nothing.
    void load();
    // Keeps the choice shown and makes the system's scheduler follow it.
    void apply();

    QCheckBox* OtomatikBox;
    QRadioButton* GunlukRadio;
    QTimeEdit* SaatEdit;
    QRadioButton* AralikRadio;
    QSpinBox* AralikEdit;
    QLabel* SonAktarimLabel;
    QLineEdit* CrontabEdit;  // only where there is no Task Scheduler

  private:
    TransferSchedule shown() const;
    void show(const TransferSchedule& schedule);
    void showCrontab(const TransferSchedule& schedule);

    ProgramContext& context_;
    Ui& ui_;
    std::function<bool()> backups_;
};

}  // namespace kestrova
