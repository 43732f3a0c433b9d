/*
 * Holds the fixed figures of the two printer memories and converts between the printer's hex text
 * and raw bytes. DumpRequestText builds what is sent, ReadDumpBlock decodes what comes back, and
 * FormatDumpLine lays out 16 of those bytes with their original digits for display. The only state
 * is a character table built on first use.
 */
#include "dump_texts.h"

#include "base/command_codes.h"
#include "base/text_codec.h"

#include <array>

namespace {

// 0x50000 / 64 is 5120 blocks; the last index, 5119, divided by 20 gives 255, the top of the
// progress bar.
constexpr DumpSourceInfo FiscalInfo = {"Read Fiscal Memory", 0x50000, Cmd::ReadFiscalMemory,
                                       0x50000 / DumpBlockSize, 20};
// Here 2048 blocks, and 2047 / 8 is again 255.
constexpr DumpSourceInfo CodeInfo = {"Read Firmware", 0x20000, Cmd::ReadCodeMemory,
                                     0x20000 / DumpBlockSize, 8};

int HexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The character shown for each byte value, decoded once through the codec: a line is built
// 20,480 times in a full read.
const std::array<QChar, 256>& ShownCharacters() {
    static const std::array<QChar, 256> table = [] {
        std::array<QChar, 256> t{};
        for (int b = 0; b < 256; ++b) {
            if (b < 0x20) {
                t[size_t(b)] = QLatin1Char('.');
                continue;
            }
            const QString one = FromCp1251(QByteArray(1, char(b)));
            // Anything but exactly one decoded character becomes the replacement character, so a
            // byte always fills one column.
            t[size_t(b)] = one.size() == 1 ? one.at(0) : QChar(QChar::ReplacementCharacter);
        }
        return t;
    }();
    return table;
}

} // namespace

const DumpSourceInfo& DumpInfo(DumpSource source) {
    return source == DumpSource::FiscalMemory ? FiscalInfo : CodeInfo;
}

QByteArray DumpRequestText(quint32 address) {
    // 0x140 becomes "140", then "00140,64". The padding does not shorten a longer number; the
    // highest block address, 0x4FFC0, fits the five digits.
    return QByteArray::number(address, 16).toUpper().rightJustified(5, '0') + ",64";
}

bool ReadDumpBlock(const QByteArray& answer, quint8 (&out)[DumpBlockSize]) {
    if (answer.size() < 2 * DumpBlockSize)
        return false;
    // A bad digit may turn up at the last byte, so `out` is filled only after all 64 have been
    // decoded.
    quint8 bytes[DumpBlockSize];
    for (int k = 0; k < DumpBlockSize; ++k) {
        const int high = HexValue(answer.at(2 * k));
        const int low = HexValue(answer.at(2 * k + 1));
        if (high < 0 || low < 0)
            return false;
        bytes[k] = quint8(high * 16 + low);
    }
    std::copy(std::begin(bytes), std::end(bytes), std::begin(out));
    return true;
}

// Columns: address 0 to 4, hex pairs from 7 in steps of 3 (the last at 52 and 53), characters 56
// to 71. The blanks between come from the initial fill. Neither pointer is checked for length.
QString FormatDumpLine(quint32 address, const char* hex, const quint8* bytes) {
    static const char Digits[] = "0123456789ABCDEF";
    QString line(DumpLineLength, QLatin1Char(' '));
    QChar* out = line.data();
    // The shift runs from 16 down to 0, highest digit first; bits above the lowest 20 are not
    // shown.
    for (int i = 0; i < 5; ++i)
        out[i] = QLatin1Char(Digits[(address >> (4 * (4 - i))) & 0xF]);
    for (int i = 0; i < DumpLineBytes; ++i) {
        out[7 + 3 * i] = QLatin1Char(hex[2 * i]);
        out[8 + 3 * i] = QLatin1Char(hex[2 * i + 1]);
    }
    const std::array<QChar, 256>& shown = ShownCharacters();
    for (int i = 0; i < DumpLineBytes; ++i)
        out[56 + i] = shown[bytes[i]];
    return line;
}
