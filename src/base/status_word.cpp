/*
 * Translates between the printer's six status bytes and the program's 32-bit status word. A single
 * table, StatusLayout, drives both directions and the captions, so a new or moved bit needs
 * changing only there. The link's own bits have no row and therefore never come from, or go into,
 * the status bytes.
 */
#include "base/status_word.h"

#include <QStringList>

#include <algorithm>
#include <iterator>

using namespace StatusBit;

// Built on the first call and shared afterwards, so the reference stays valid. Row order matters
// to PrinterErrorCaptions, which lists captions in it. Byte 3 has no row: its content is ignored
// on reading and it stays zero in StatusBytesOf.
const std::array<StatusBitInfo, 27>& StatusLayout() {
    static const std::array<StatusBitInfo, 27> layout = {{
        {0, 0, SyntaxError, "Status00", "Syntax error"},
        {0, 1, InvalidCommand, "Status01", "Invalid command"},
        {0, 2, DateTimeNotSet, "Status02", "Date and time not set"},
        {0, 3, DisplayDisconnected, "Status03", "Display is disconnected"},
        {0, 5, CommonError, "Status05", "Common error"},
        {1, 0, ArithmeticOverflow, "Status10", "Arithmetic overflow"},
        {1, 1, CommandNotPermitted, "Status11", "Command not permited"},
        {1, 2, Bit12, "", ""},
        {1, 4, RamReset, "Status14", "RAM reset"},
        {1, 5, CoverOpen, "Status15", "Cover is open"},
        {2, 0, OutOfPaper, "Status20", "Out of paper"},
        {2, 1, PaperNearEnd, "Status21", "Paper near end"},
        {2, 2, JournalOutOfPaper, "Status22", "Out of paper (Journal)"},
        {2, 3, FiscalReceiptOpen, "Status23", "Fiscal  receipt open"},
        {2, 4, JournalPaperNearEnd, "Status24", "Paper near end (Journal)"},
        {2, 5, NonFiscalReceiptOpen, "Status25", "Non fiscal receipt open"},
        {4, 0, FmWriteError, "Status40", "Error writing to fiscal memory"},
        {4, 2, Bit42, "", ""},
        {4, 3, FmLessThan50, "Status43", "Less than 50 records in FM"},
        {4, 4, FmFull, "Status44", "Fiscal memory is full"},
        {4, 5, CommonFiscalError, "Status45", "Common fiscal error"},
        {5, 0, FmReadOnly, "Status50", "Fiscal memory is Read Only"},
        {5, 1, FmFormatted, "Status51", "Fiscal memory is formatted"},
        {5, 2, Bit52, "", ""},
        {5, 3, Fiscalised, "Status53", "Printer is fiscalised"},
        {5, 4, TaxRatesSet, "Status54", "Tax rates set"},
        {5, 5, SerialNumberSet, "Status55", "Serial number set"},
    }};
    return layout;
}

// Bits without a row are dropped. A third byte of 0x09 has bits 0 and 3 set, which adds OutOfPaper
// and FiscalReceiptOpen, 0x600 in the word.
quint32 MapStatusBytes(const std::array<quint8, 6>& statusBytes, quint32 flags) {
    for (const StatusBitInfo& row : StatusLayout()) {
        if (statusBytes[size_t(row.byteIndex)] & (1u << row.bitIndex))
            flags |= row.flag;
    }
    return flags;
}

// Copies the plain array so that both overloads run the same loop.
quint32 MapStatusBytes(const quint8 (&statusBytes)[6], quint32 flags) {
    std::array<quint8, 6> bytes;
    std::copy(std::begin(statusBytes), std::end(statusBytes), bytes.begin());
    return MapStatusBytes(bytes, flags);
}

// Bytes start at zero and gain only bits that have a row, so mapping the result back yields the
// printer bits of flags without the link's.
std::array<quint8, 6> StatusBytesOf(quint32 flags) {
    std::array<quint8, 6> bytes{};
    for (const StatusBitInfo& row : StatusLayout()) {
        if (flags & row.flag)
            bytes[size_t(row.byteIndex)] |= quint8(1u << row.bitIndex);
    }
    return bytes;
}

QString PrinterErrorCaptions(quint32 flags) {
    QStringList words;
    for (const StatusBitInfo& bit : StatusLayout()) {
        // The two masks leave 0x23: SyntaxError, InvalidCommand and CommandNotPermitted. Each of
        // these has a caption, so no empty entry gets into the list.
        if ((CommandFailureMask & ~LinkFailureMask & bit.flag) && (flags & bit.flag))
            words << QString::fromLatin1(bit.caption);
    }
    return words.join(QStringLiteral(", "));
}
