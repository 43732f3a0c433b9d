#pragma once

// One fpsim process for the length of a test, on a pseudo-terminal of its own. Its device path
// is the first line it prints.

#include <QDeadlineTimer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <csignal>
#include <sys/types.h>

class Fpsim {
public:
    // Starts fpsim and reads its device path; a start that takes over 10 s leaves it empty.
    explicit Fpsim(const QStringList& args = {}) {
        const QDeadlineTimer deadline(10000);
        process_.setProgram(QStringLiteral(FPSIM_PATH));
        process_.setArguments(args);
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start();
        if (!process_.waitForStarted(int(deadline.remainingTime())))
            return;
        while (!process_.canReadLine() && process_.state() == QProcess::Running &&
               !deadline.hasExpired())
            process_.waitForReadyRead(int(qMin<qint64>(200, deadline.remainingTime())));
        if (process_.canReadLine())
            device_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~Fpsim() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.terminate();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Fpsim(const Fpsim&) = delete;
    Fpsim& operator=(const Fpsim&) = delete;

    // Empty when fpsim did not start.
    QString Device() const { return device_; }
    // Sends the signal; the exit code, or -1 when it did not end normally.
    int Stop(int signal = SIGTERM) {
        ::kill(pid_t(process_.processId()), signal);
        if (!process_.waitForFinished(10000) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    int WaitExit() {
        process_.waitForFinished(10000);
        return process_.exitCode();
    }
    QByteArray Errors() { return process_.readAllStandardError(); }

private:
    QProcess process_;
    QString device_;
};
