#pragma once

#include <QString>
#include <QtGlobal>
#include <array>

// The 32-bit status word: printer bits mapped from the six status bytes, plus link bits. Which
// status byte and bit each printer bit comes from is the layout table (StatusLayout).
namespace StatusBit {
constexpr quint32 SyntaxError = 1u << 0;
constexpr quint32 InvalidCommand = 1u << 1;
constexpr quint32 DateTimeNotSet = 1u << 2;
constexpr quint32 JournalOutOfPaper = 1u << 3;
constexpr quint32 ArithmeticOverflow = 1u << 4;
constexpr quint32 CommandNotPermitted = 1u << 5;
constexpr quint32 Bit12 = 1u << 6;
constexpr quint32 JournalPaperNearEnd = 1u << 7;
constexpr quint32 RamReset = 1u << 8;
constexpr quint32 OutOfPaper = 1u << 9;
constexpr quint32 FiscalReceiptOpen = 1u << 10;
constexpr quint32 NonFiscalReceiptOpen = 1u << 11;
constexpr quint32 PaperNearEnd = 1u << 12;
constexpr quint32 Bit42 = 1u << 13;
constexpr quint32 SerialNumberSet = 1u << 14;
constexpr quint32 TaxRatesSet = 1u << 15;
constexpr quint32 FmWriteError = 1u << 16;
constexpr quint32 FmFull = 1u << 17;
constexpr quint32 FmReadOnly = 1u << 18;
constexpr quint32 Bit52 = 1u << 19;
constexpr quint32 FmLessThan50 = 1u << 20;
constexpr quint32 FmFormatted = 1u << 21;
constexpr quint32 Fiscalised = 1u << 22;
constexpr quint32 DisplayDisconnected = 1u << 24;
constexpr quint32 CoverOpen = 1u << 25;
constexpr quint32 CommonError = 1u << 29;
constexpr quint32 CommonFiscalError = 1u << 30;
} // namespace StatusBit

constexpr quint32 ProtocolErrorBit = 1u << 26;
// No printer source sets bit 27; the link uses it for a data text too long for one frame.
constexpr quint32 DataTooLongBit = 1u << 27;
constexpr quint32 NoResponseBit = 1u << 28;
constexpr quint32 PortNotOpenBit = 1u << 31;

constexpr quint32 CommandFailureMask = 0x9C000023u;
constexpr quint32 LinkFailureMask = 0x9C000000u;
constexpr quint32 GeneralFailureMask = 0xFC000000u;

// One row of the layout: status byte and bit, the word's bit, the dialog's box and caption.
// Rows without a box have an empty name and caption.
struct StatusBitInfo {
    int byteIndex; // 0..5
    int bitIndex;  // 0..7
    quint32 flag;  // its StatusBit
    const char* boxName;
    const char* caption;
};

// Every mapped status bit, in the order of the layout table.
const std::array<StatusBitInfo, 27>& StatusLayout();

// Adds the printer bits of the six status bytes to flags; never clears a bit.
quint32 MapStatusBytes(const quint8 (&statusBytes)[6], quint32 flags);
quint32 MapStatusBytes(const std::array<quint8, 6>& statusBytes, quint32 flags);
// The other way, as a printer sets them: the status bits of the printer bits in flags.
std::array<quint8, 6> StatusBytesOf(quint32 flags);
// The captions of the printer's error bits of CommandFailureMask that are set in flags, in
// layout order, joined by ", " (the link's own failure bits are not the printer's).
QString PrinterErrorCaptions(quint32 flags);
