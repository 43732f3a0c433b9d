#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

class SimEngine;

// fpsim's frame log: one line per frame in, frame out, dropped bytes or host event, each with
// the seconds since the start.
class FrameLog {
public:
    // path: a file to append to, or "-" for standard error.
    bool Open(const QString& path);
    bool IsOpen() const { return file_.isOpen(); }
    // Passwords in the requests are written as they came (else as ****, as the link's trace).
    void ShowPasswords(bool show) { showPasswords_ = show; }
    void SetStart(qint64 ns) { startNs_ = ns; }
    // One line at `ns` on the clock the start was given on; nothing when the log is not open.
    void Write(qint64 ns, const QByteArray& text);
    // Logs the engine's requests, answers and dropped bytes; `nowNs` tells the time of an
    // answer that was not sent.
    void Follow(SimEngine& engine, qint64 (*nowNs)());

private:
    QFile file_;
    qint64 startNs_ = 0;
    bool showPasswords_ = false;
};
