#pragma once

#include "dump_texts.h"

#include "base/run_control.h"

#include <QByteArray>
#include <functional>

class PrinterLink;

// How a dump read ended.
enum class DumpEnd {
    Complete,     // every block of the memory read
    Cancelled,    // the cancel flag was seen before a block
    StatusFailed, // one of the two status requests failed: no block was asked for
    BlockFailed,  // the link or the printer failed on a block (already reported by the link)
    BadAnswer,    // a block's answer was not 128 hex digits (not reported yet)
};

struct DumpRunResult {
    DumpEnd end = DumpEnd::Complete;
    int blocks = 0;          // blocks stored
    quint32 stopAddress = 0; // the block it stopped at (BlockFailed, BadAnswer, Cancelled)
};

// What the dump window does between the steps; either may be empty.
struct DumpRunSteps {
    // The status check passed: the blocks follow.
    std::function<void()> started;
    // Block `block` was stored; `answer` holds its 128 hex digits as the printer sent them.
    std::function<void(int block, const QByteArray& answer)> stored;
};

// Reads a whole memory: two status requests, then one read command per 64-byte block from
// address 0, storing block b at buffer[64·b] and raising `length` by 64 after each. `buffer`
// must hold the source's size. `length` is set to 0 once the status check has passed. The run
// stops before a block once the observer's cancel flag is set, and at the first failed block
// (which is not stored). Progress reports the number of blocks stored.
DumpRunResult RunDump(PrinterLink& link, DumpSource source, QByteArray& buffer, quint32& length,
                      const RunObserver& observer, const DumpRunSteps& steps = {});

// One line naming where a read stopped, for messages ("... at address 000C0 ...").
QString DumpStopText(const DumpRunResult& result);
