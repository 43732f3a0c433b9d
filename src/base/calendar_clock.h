#pragma once

#include <QDateTime>

// The local date and time of the PC: what the printer's clock is set to, and what the runs
// seed their random draws from. Tests use one they can set.
class CalendarClock {
public:
    virtual ~CalendarClock() = default;
    virtual QDateTime LocalNow() const = 0;
    // Calendar time in whole seconds, as a seed.
    quint32 Seconds() const { return quint32(LocalNow().toSecsSinceEpoch()); }
};

class SystemCalendarClock final : public CalendarClock {
public:
    QDateTime LocalNow() const override { return QDateTime::currentDateTime(); }
};
