#pragma once

#include "link_trace.h"

#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

// Trace entries as people read them: one line per frame, and a hex view of one frame. Password
// fields of the commands that carry one never appear: as "****" in the lines, as "**" for each
// of their bytes (and of the block check, which is a sum over them) in the hex view.

// The command's name, e.g. "status request"; an empty text for a code with no name.
QString CommandName(int code);

// Where a data text holds a password: [from, to) byte offsets within the data. The opening texts
// (48, 85) "operator,password,123,I"; the closure text (69) "password,A"; the article P text
// (107) "P<tax><plu>,group,price,password,name" and D text "D<plu>,password"; a picture row of
// the logo (115) "password,row,hex".
struct ByteRange {
    qsizetype from = 0;
    qsizetype to = 0;
};
QList<ByteRange> PasswordRanges(int command, QByteArrayView data);

// The data text as text (Windows-1251), control bytes, '"' and '\' escaped (\t, \n, \r, \xNN,
// \", \\), the password fields as "****".
QString DataText(int command, QByteArrayView data);

// The names of the status bits set in the six status bytes, in the order of the layout.
QStringList StatusBitNames(const quint8* status);

// The columns of one line.
struct TraceLine {
    QString time;      // seconds since the port was opened, "12.345678"
    QString direction; // "->" a request, "<-" an answer
    int command = 0;
    QString commandText; // "74 status request"
    QString data;        // the data text in double quotes
    QString status;      // answers: "80 80 88 80 80 B8 Fiscal  receipt open, ..."
    QString outcome;     // "retry 2", "FAILED: bad block check", "time-out after 5 bytes" ...
    bool failed = false; // an answer that was not accepted
    bool stale = false;  // an answer to an earlier call, passed over
};
TraceLine DecodeTraceEntry(const TraceEntry& entry);
// The columns joined into one line of text.
QString TraceLineText(const TraceLine& line);

// The frame's bytes, 16 to a line: offset, hex, and the printable bytes.
QStringList HexLines(const TraceEntry& entry);
