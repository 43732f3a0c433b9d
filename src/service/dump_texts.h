#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Which memory of the printer a dump reads, and every number that follows from it.
enum class DumpSource { FiscalMemory, CodeMemory };

struct DumpSourceInfo {
    const char* caption; // the dump window's caption
    int size;            // bytes of the memory
    int command;         // the read command, one 64-byte block a command
    int blocks;          // size / 64
    int progressDivisor; // the progress bar (0..255) shows block index / divisor
};
const DumpSourceInfo& DumpInfo(DumpSource source);

constexpr int DumpBlockSize = 64;
constexpr int DumpLineBytes = 16;
constexpr int DumpLineLength = 72;

// The request of the block at `address`: five upper-case hex digits, a comma and "64".
QByteArray DumpRequestText(quint32 address);

// Reads the 64 bytes of a block's answer: the first 128 characters must all be hex digits (upper
// or lower case); anything after them is ignored. False, with `out` untouched, when the answer
// is shorter or holds another character: those bytes were never sent.
bool ReadDumpBlock(const QByteArray& answer, quint8 (&out)[DumpBlockSize]);

// One line of the dump view for 16 bytes: the address ("%05X"), two blanks, the 16 hex pairs
// exactly as the printer sent them with single blanks between, two blanks, then one character
// per byte (below 0x20 a full stop, else the byte's Windows-1251 character). `hex` points at
// 32 answer characters, `bytes` at the 16 bytes read from them.
QString FormatDumpLine(quint32 address, const char* hex, const quint8* bytes);
