// Service: reading the fiscal and code memories, the logo, reset and the daily closure.

#include "sim/sim_printer.h"

#include "sim/sim_fields.h"

using SimFields::IsDigit;
using SimFields::ParseHexBytes;
using SimFields::ParseUnsigned;

// Answers reads of the two memory images as hex text, stores logo rows, and performs the reset and
// the daily closure. Reset and closure write their fiscal memory record first, so a failed write
// sets fiscalError and leaves the receipt and the day's figures alone. Reset also clears
// clockSet_, and until that is set again neither a receipt nor a closure is permitted.
QByteArray SimPrinter::ReadFiscalMemory(const QByteArray& data, Outcome& out) {
    return MemoryRead(data, fm_, out);
}

QByteArray SimPrinter::ReadCodeMemory(const QByteArray& data, Outcome& out) {
    return MemoryRead(data, code_, out);
}

// Takes "address,count" with a hex address of one to six digits. For example, "1F,8" reads bytes
// 31 to 38 and returns them as 16 upper-case hex digits.
QByteArray SimPrinter::MemoryRead(const QByteArray& data, const QByteArray& image,
                                  Outcome& out) const {
    const QList<QByteArray> fields = data.split(',');
    qint64 count = 0;
    bool addressOk = fields.size() == 2 && !fields[0].isEmpty() && fields[0].size() <= 6;
    qint64 address = 0;
    // With a wrong field count the loop runs over an empty array, so fields[0] is not touched. Six
    // digits at most keep the address within 0xFFFFFF.
    for (char c : addressOk ? fields[0] : QByteArray()) {
        const int d = IsDigit(c)               ? c - '0'
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                               : -1;
        if (d < 0)
            addressOk = false;
        address = address * 16 + (d < 0 ? 0 : d);
    }
    // Testing addressOk first guarantees that fields[1] exists. The range may end exactly at the
    // end of the image but not beyond it.
    if (!addressOk || !ParseUnsigned(fields[1], 64, count) || count < 1 ||
        address + count > image.size()) {
        out.syntax = true;
        return QByteArray();
    }
    return image.mid(int(address), int(count)).toHex().toUpper();
}

QByteArray SimPrinter::LogoRowCommand(const QByteArray& data, Outcome& out) {
    // "n,00" (blank row) or "password,n,hex" (picture row, up to 54 bytes).
    const QList<QByteArray> fields = data.split(',');
    if (fields.size() != 2 && fields.size() != 3) {
        out.syntax = true;
        return QByteArray();
    }
    const QByteArray rowText = fields.size() == 2 ? fields[0] : fields[1];
    const QByteArray hex = fields.last();
    qint64 row = 0;
    QByteArray bytes;
    // Rows run from 0 to 95, and 108 hex digits make the 54 bytes of a full row.
    if (!ParseUnsigned(rowText, 95, row) || hex.size() > 108 || !ParseHexBytes(hex, bytes)) {
        out.syntax = true;
        return QByteArray();
    }
    logo_[row] = bytes;
    if (onLogoChanged)
        onLogoChanged();
    return QByteArray();
}

QByteArray SimPrinter::LogoSwitch(const QByteArray& data, Outcome& out) {
    SetSwitch(data, "L1", "L0", logoEnabled_, out);
    return QByteArray();
}

QByteArray SimPrinter::Reset(const QByteArray&, Outcome& out) {
    if (!WriteFmRecord(FmResetRecord)) {
        out.fiscalError = true;
        return QByteArray();
    }
    receipt_ = SimReceipt();
    paymentStarted_ = false;
    // BuildStatus reports this flag, together with the unset clock, in the answers that follow.
    ramReset_ = true;
    clockSet_ = false;
    return QByteArray();
}

QByteArray SimPrinter::DailyClosure(const QByteArray& data, Outcome& out) {
    const QList<QByteArray> fields = data.split(',');
    const QByteArray option = fields.size() > 1 ? fields[1] : QByteArray();
    if (data.isEmpty() || fields.size() > 2 ||
        !(option.isEmpty() || option == "A" || option == "N")) {
        out.syntax = true;
        return QByteArray();
    }
    // An open receipt blocks the closure, because its amounts reach the day's totals only when it
    // is closed.
    if (receipt_.open || fields[0] != closurePassword_ || !clockSet_) {
        out.notPermitted = true;
        return QByteArray();
    }
    if (!WriteFmRecord(FmClosureRecord)) {
        out.fiscalError = true;
        return QByteArray();
    }
    // The callback receives the totals before they are zeroed below.
    if (onDailyClosure)
        onDailyClosure(dayTotals_, dayStornoTotals_);
    dayTotals_.fill(0);
    dayStornoTotals_.fill(0);
    closedReceipts_ = 0;
    closedStornoReceipts_ = 0;
    // Only the sold quantities restart; the articles themselves stay programmed.
    for (SimArticle& a : articles_)
        a.soldQuantity = 0;
    return QByteArray();
}
