#pragma once

#include "base/calendar_clock.h"
#include "base/random_source.h"

#include <QString>
#include <functional>

class PrinterLink;
class Prompts;
class RunControl;
struct OperatorState;

// The hidden Service menu entry "Test Sales": runs the test sales run on the printer with the
// main window's Cancel button, and shows what went wrong when the run cannot say it through
// a printer command.
class TestSalesHandler {
public:
    // cancelEnabled enables or disables the main window's Cancel button.
    TestSalesHandler(PrinterLink& link, RunControl& run, Prompts& prompts,
                     const OperatorState& operators, QString logPath,
                     std::function<void(bool)> cancelEnabled);

    void TestSMClick();

    // Tests set the calendar (the seed) and the random draws.
    void UseCalendar(const CalendarClock& calendar) { calendar_ = &calendar; }
    void UseRandom(RandomSource& random) { random_ = &random; }

private:
    PrinterLink& link_;
    RunControl& run_;
    Prompts& prompts_;
    const OperatorState& operators_;
    QString logPath_;
    std::function<void(bool)> cancelEnabled_;
    SystemCalendarClock systemCalendar_;
    UniformRandom uniformRandom_;
    const CalendarClock* calendar_ = &systemCalendar_;
    RandomSource* random_ = &uniformRandom_;
};
