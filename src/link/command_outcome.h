#pragma once

#include "base/frame_codec.h"
#include "base/status_word.h"

#include <QByteArray>

// How one command ended, as a value: what ExecuteCommand left in the link's named fields
// (LastResult, StatusFlags, StatusBytes, AnswerData), with the readings every caller makes.
struct CommandOutcome {
    int command = 0;        // the command code
    int result = 0;         // 0 accepted, 1 no port or no answer, 2 protocol error
    quint32 flags = 0;      // the status word
    Frame::Status status{}; // the six status bytes
    QByteArray answer;      // the answer's data field

    // The link or the printer reported a failure: nothing that depends on it may go on.
    bool Failed() const { return (flags & CommandFailureMask) != 0; }
    // No valid answer: the port was not open, the text did not fit a frame, no answer came or
    // only garbled ones. The answer data is then not the printer's answer to this command.
    bool LinkFailed() const { return (flags & LinkFailureMask) != 0; }
    // The printer answered and refused the command with one of its error bits.
    bool Rejected() const { return Failed() && !LinkFailed(); }
    // A failure that ends a run at once: the link's, or the printer's common errors.
    bool GeneralFailure() const { return (flags & GeneralFailureMask) != 0; }
    // A bit of the status word is set (e.g. StatusBit::Fiscalised).
    bool Has(quint32 bit) const { return (flags & bit) != 0; }
};
