#pragma once

#include "base/calendar_clock.h"
#include "base/random_source.h"

#include <QList>

// A calendar that shows what the test sets.
class FixedCalendar final : public CalendarClock {
public:
    explicit FixedCalendar(QDateTime now = QDateTime(QDate(2004, 3, 7), QTime(9, 5, 30)))
        : now_(std::move(now)) {}
    QDateTime LocalNow() const override { return now_; }
    void Set(const QDateTime& now) { now_ = now; }

private:
    QDateTime now_;
};

// Draws from a script; once it runs dry, every draw is 0. Seeds are recorded.
class ScriptedRandom final : public RandomSource {
public:
    QList<quint32> draws;
    QList<quint32> seeds;
    void Seed(quint32 seed) override { seeds << seed; }
    quint32 Next() override { return draws.isEmpty() ? 0 : draws.takeFirst(); }
};
