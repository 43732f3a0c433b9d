#pragma once

#include "base/calendar_clock.h"
#include "base/random_source.h"

#include <QDialog>

class PrinterLink;
class Prompts;
class QCheckBox;
class QCloseEvent;
class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class RunControl;
struct OperatorState;

// The fill dialog: asks how many reset or closure cycles to run (its caption, set by the menu
// entry, chooses which), runs them with a running count, and stops between cycles on Cancel.
class TFillFM : public QDialog {
    Q_OBJECT
public:
    TFillFM(PrinterLink& link, RunControl& run, Prompts& prompts, const OperatorState& operators,
            QWidget* parent = nullptr);

    // The show handler: fresh count, empty running count, height by the mode.
    void FormShow();

    // Tests set the calendar (date texts and seeds) and the random draws.
    void UseCalendar(const CalendarClock& calendar) { calendar_ = &calendar; }
    void UseRandom(RandomSource& random) { random_ = &random; }
    bool Running() const { return running_; }

    QLabel* Label1 = nullptr;
    QLineEdit* CntBox = nullptr;
    QPushButton* GoBt = nullptr;
    QPushButton* CancelBt = nullptr;
    QLabel* DoneLb = nullptr;
    QCheckBox* DispBox = nullptr;

    bool FillCancelRequested = false;

public slots:
    void GoBtClick();
    void CancelBtClick();
    void done(int result) override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // A close asked for while cycles run stops them first; the dialog closes after the cycle.
    bool DeferClose();

    PrinterLink& link_;
    RunControl& run_;
    Prompts& prompts_;
    const OperatorState& operators_;
    SystemCalendarClock systemCalendar_;
    UniformRandom uniformRandom_;
    const CalendarClock* calendar_ = &systemCalendar_;
    RandomSource* random_ = &uniformRandom_;
    bool running_ = false;
    bool closePending_ = false;
};
