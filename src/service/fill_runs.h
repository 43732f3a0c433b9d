#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <functional>

class CalendarClock;
class PrinterLink;
class RandomSource;

// Filling the fiscal memory: the reset cycle, the closure cycle with its article list, and the
// run that repeats one of them. Window-free; the fill dialog and the tests drive it.

// --- texts ---
// "%02u-%02u-%02u %02u:%02u": day, month, year modulo 100, hour, minute (07-03-04 09:05).
QByteArray DateTimeText(const QDateTime& local);
// The closure cycle's sale text "%d*%.3lf": article number, "*", quantity with three decimals
// (12*3.456), the quantity given in thousandths.
QByteArray CycleSaleText(qint32 articleNumber, qint32 thousandths);
// The storno receipt's payment: a tab and the letter of "Cheque", no amount.
inline constexpr char StornoPaymentText[] = "\tC";

constexpr int MaxArticleNumbers = 100;
constexpr qint64 ResetPauseMs = 100;
constexpr qint64 ClosurePauseMs = 50;

// --- mode ---
enum class FillMode { Resets, Closures };
inline const QString ResetsCaption = QStringLiteral("Make Resets");
inline const QString ClosuresCaption = QStringLiteral("Make Closures");
// Exactly "Make Resets" (case counts) runs resets; any other caption closures.
FillMode FillModeOf(const QString& caption);

// --- cycles ---
// Reads the printer's article numbers into `numbers` (cleared first), at most 100. False (the
// run is not started) when a command failed or the printer has no article.
bool GatherArticleNumbers(PrinterLink& link, QVector<qint32>& numbers);
// Reset, pause, set the date and time from the calendar, pause. False when a command failed.
bool RunResetCycle(PrinterLink& link, const CalendarClock& calendar);
// 1 to 5 fiscal receipts and a storno receipt of 1 to 5 random sales each, then the closure
// and a pause. showOnDisplay is asked at every sale (sale with display, else without).
// False at the first failed command; nothing more of the cycle is sent.
bool RunClosureCycle(PrinterLink& link, const std::function<bool()>& showOnDisplay,
                     const QVector<qint32>& articleNumbers, RandomSource& random,
                     const QByteArray& defaultPassword);

// --- the run ---
struct FillInputs {
    FillMode mode = FillMode::Resets;
    QByteArray countText; // the count as typed
    QByteArray defaultPassword;
    std::function<bool()> showOnDisplay; // closures mode; empty: yes
    const CalendarClock* calendar = nullptr;
    RandomSource* random = nullptr;
    // True when the cycles start (Cancel enabled), false when they end (disabled).
    std::function<void(bool running)> cyclesRunning;
};

enum class FillEnd {
    StatusFailed, // the status request failed: nothing else happened
    NotStarted,   // closures: the article list could not be read or is empty
    Completed,    // the count was reached (or was 0 or less)
    Cancelled,    // stopped by Cancel between cycles
    CycleFailed,  // a cycle failed; it is not counted
};

struct FillResult {
    FillEnd end = FillEnd::StatusFailed;
    qint32 count = 0;
    qint32 done = 0;
    QVector<qint32> articleNumbers;
};

// Status request, count, (closures) seed and article list, then the cycles until the count is
// reached, cancelRequested is set or a cycle fails. The run clears cancelRequested after the
// status request and when it ends, as the dialog's stop flag requires; progress gets the
// number of cycles done after each cycle.
FillResult RunFill(PrinterLink& link, const FillInputs& inputs, bool& cancelRequested,
                   const std::function<void(qint32 done)>& progress);
