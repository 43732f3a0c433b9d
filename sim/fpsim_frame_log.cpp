/*
 * Writes the simulated line's traffic as timed text, one line per event. Follow hangs callbacks on
 * the engine that format requests, answers and dropped bytes and pass the text to Write. SetStart
 * has to come before the first line, or times count from the clock's own zero.
 */
#include "sim/fpsim_frame_log.h"

#include "link/trace_text.h"
#include "sim/sim_engine.h"

#include <cstdio>

namespace {

// Printable ASCII as it stands, anything else as \xHH.
QByteArray Escaped(const QByteArray& bytes) {
    QByteArray out;
    for (char c : bytes) {
        const quint8 b = quint8(c);
        // A quote or backslash in the data goes out as hex too, so a bare quote can only be the
        // end of the logged text.
        if (b >= 0x20 && b < 0x7F && c != '\\' && c != '"') {
            out.append(c);
        } else {
            out.append("\\x");
            out.append(QByteArray::number(b, 16).rightJustified(2, '0').toUpper());
        }
    }
    return out;
}

// The data text escaped, with its password fields as "****" unless they are to show.
QByteArray LoggedData(int command, const QByteArray& data, bool showPasswords) {
    if (showPasswords)
        return Escaped(data);
    QByteArray out;
    qsizetype at = 0;
    // The ranges must ascend without overlapping; `to` is the first byte after a field, where
    // copying resumes.
    for (const ByteRange& range : PasswordRanges(command, data)) {
        out += Escaped(data.mid(at, range.from - at)) + "****";
        at = range.to;
    }
    return out + Escaped(data.mid(at));
}

QByteArray Hex(const QByteArray& bytes) {
    return bytes.toHex(' ').toUpper();
}

} // namespace

bool FrameLog::Open(const QString& path) {
    if (path == QLatin1String("-"))
        return file_.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered);
    file_.setFileName(path);
    return file_.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered);
}

void FrameLog::Write(qint64 ns, const QByteArray& text) {
    if (!file_.isOpen())
        return;
    // 2005000 ns after the start is 2005 µs, written as 0.002005.
    const qint64 us = (ns - startNs_) / 1000;
    QByteArray line = QByteArray::number(us / 1000000) + '.' +
                      QByteArray::number(us % 1000000).rightJustified(6, '0') + ' ' + text + '\n';
    file_.write(line);
}

void FrameLog::Follow(SimEngine& engine, qint64 (*nowNs)()) {
    // The callbacks keep this log's address, so it must stay in place while the engine can call
    // them.
    engine.onRequest = [this](const SimFrame& f, qint64 ns) {
        Write(ns, "<- SEQ " + QByteArray::number(f.seq, 16).toUpper() + " CMD " +
                      QByteArray::number(f.command) + " \"" +
                      LoggedData(f.command, f.data, showPasswords_) + '"');
    };
    engine.onAnswer = [this, nowNs](const QByteArray& bytes, qint64 dueNs, const QString& note) {
        const QByteArray faults = note.isEmpty() ? QByteArray() : " [" + note.toLatin1() + ']';
        // With no bytes sent, the line takes the present time, not the due time.
        if (bytes.isEmpty())
            Write(nowNs(), "-> (no answer)" + faults);
        else
            Write(dueNs, "-> " + Hex(bytes) + faults);
    };
    engine.onDropped = [this](const QByteArray& bytes, qint64 ns) {
        Write(ns, "<- dropped " + Hex(bytes));
    };
}
