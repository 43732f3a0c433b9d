#pragma once

#include <QtGlobal>
#include <array>

// The 32-bit status word: printer bits mapped from the six status bytes, plus link bits.
namespace StatusBit {
constexpr quint32 SyntaxError = 1u << 0;           // 0.0
constexpr quint32 InvalidCommand = 1u << 1;        // 0.1
constexpr quint32 DateTimeNotSet = 1u << 2;        // 0.2
constexpr quint32 JournalOutOfPaper = 1u << 3;     // 2.2
constexpr quint32 ArithmeticOverflow = 1u << 4;    // 1.0
constexpr quint32 CommandNotPermitted = 1u << 5;   // 1.1
constexpr quint32 Bit12 = 1u << 6;                 // 1.2
constexpr quint32 JournalPaperNearEnd = 1u << 7;   // 2.4
constexpr quint32 RamReset = 1u << 8;              // 1.4
constexpr quint32 OutOfPaper = 1u << 9;            // 2.0
constexpr quint32 FiscalReceiptOpen = 1u << 10;    // 2.3
constexpr quint32 NonFiscalReceiptOpen = 1u << 11; // 2.5
constexpr quint32 PaperNearEnd = 1u << 12;         // 2.1
constexpr quint32 Bit42 = 1u << 13;                // 4.2
constexpr quint32 SerialNumberSet = 1u << 14;      // 5.5
constexpr quint32 TaxRatesSet = 1u << 15;          // 5.4
constexpr quint32 FmWriteError = 1u << 16;         // 4.0
constexpr quint32 FmFull = 1u << 17;               // 4.4
constexpr quint32 FmReadOnly = 1u << 18;           // 5.0
constexpr quint32 Bit52 = 1u << 19;                // 5.2
constexpr quint32 FmLessThan50 = 1u << 20;         // 4.3
constexpr quint32 FmFormatted = 1u << 21;          // 5.1
constexpr quint32 Fiscalised = 1u << 22;           // 5.3
constexpr quint32 DisplayDisconnected = 1u << 24;  // 0.3
constexpr quint32 CoverOpen = 1u << 25;            // 1.5
constexpr quint32 CommonError = 1u << 29;          // 0.5
constexpr quint32 CommonFiscalError = 1u << 30;    // 4.5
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
    int flagBit;   // bit of StatusFlags
    const char* boxName;
    const char* caption;
};

// Every mapped status bit, in the order of the layout table.
const std::array<StatusBitInfo, 27>& StatusLayout();

// Adds the printer bits of the six status bytes to flags; never clears a bit.
quint32 MapStatusBytes(const quint8 (&statusBytes)[6], quint32 flags);
