// Status bytes, the rates, the clock, the customer display and the printer setting.

#include "sim/sim_printer.h"

#include "base/status_word.h"
#include "sim/sim_fields.h"

using SimFields::IsDigit;

// Builds the status bytes of an answer from the Outcome of the current command and from the
// printer's lasting state, such as the clock, the open receipt and the space left in the fiscal
// memory. The flags are packed into bytes first; then bit 7 and extraStatus_ are ORed in, so
// extraStatus_ can raise bits but not clear them. The other handlers here answer queries or change
// the clock, the display text and a setting.
void SimPrinter::BuildStatus(SimAnswer& answer, const Outcome& out) const {
    namespace B = StatusBit;
    const int free = FmFreeRecords();
    const auto when = [](bool on, quint32 bit) { return on ? bit : 0u; };
    // A full memory raises both FmLessThan50 and FmFull, since zero free records is also below 50.
    const quint32 flags =
        when(out.syntax, B::SyntaxError) | when(out.invalid, B::InvalidCommand) |
        when(!clockSet_, B::DateTimeNotSet) | when(out.overflow, B::ArithmeticOverflow) |
        when(out.notPermitted, B::CommandNotPermitted) | when(ramReset_, B::RamReset) |
        when(receipt_.open, B::FiscalReceiptOpen) | when(free < 50, B::FmLessThan50) |
        when(free == 0, B::FmFull) | when(out.fiscalError, B::CommonFiscalError) |
        when(fmFormatted_, B::FmFormatted) | when(fiscalised_, B::Fiscalised) |
        when(taxRatesSet_, B::TaxRatesSet) | when(serialSet_, B::SerialNumberSet);
    answer.status = StatusBytesOf(flags);
    // This printer sets bit 7 of every status byte.
    for (int i = 0; i < 6; ++i)
        answer.status[i] |= quint8(0x80 | extraStatus_[i]);
}

QByteArray SimPrinter::StatusOnly(const QByteArray&, Outcome&) {
    return QByteArray();
}

QByteArray SimPrinter::VatRatesCommand(const QByteArray&, Outcome&) {
    return QByteArray::number(vatRates_[0]) + ',' + QByteArray::number(vatRates_[1]) + ',' +
           QByteArray::number(vatRates_[2]) + ',' + QByteArray::number(vatRates_[3]);
}

QByteArray SimPrinter::SetDateTime(const QByteArray& data, Outcome& out) {
    // "DD-MM-YY HH:MM", optionally ":SS".
    auto two = [&](int at, int& v) {
        // The bounds are checked before the two characters are read; v is written only when both
        // are digits.
        if (at + 1 >= data.size() || !IsDigit(data[at]) || !IsDigit(data[at + 1]))
            return false;
        v = (data[at] - '0') * 10 + (data[at + 1] - '0');
        return true;
    };
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    // The length test comes first, so the fixed positions after it can be indexed without running
    // past the data.
    const bool shape = (data.size() == 14 || data.size() == 17) && data[2] == '-' &&
                       data[5] == '-' && data[8] == ' ' && data[11] == ':' &&
                       (data.size() == 14 || data[14] == ':');
    const bool digits = shape && two(0, day) && two(3, month) && two(6, year) && two(9, hour) &&
                        two(12, minute) && (data.size() == 14 || two(15, second));
    // Two-digit years count from 2000, and missing seconds stay 0: "29-02-24 13:05" becomes 29
    // February 2024, 13:05:00. The same day with year 23 has the right shape but fails isValid
    // below.
    const QDate date(2000 + year, month, day);
    const QTime time(hour, minute, second);
    if (!digits || !date.isValid() || !time.isValid()) {
        out.syntax = true;
        return QByteArray();
    }
    SetClock(QDateTime(date, time));
    return QByteArray();
}

QByteArray SimPrinter::ShowDisplayText(const QByteArray& data, Outcome&) {
    // Replaces whatever is shown, including the text that a displayed sale left in the same field.
    displayText_ = data;
    return QByteArray();
}

QByteArray SimPrinter::PrinterSetting(const QByteArray& data, Outcome& out) {
    SetSwitch(data, "1", "0", setting133_, out);
    return QByteArray();
}
