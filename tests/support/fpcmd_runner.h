#pragma once

// fpcmd run as a child, as a shell runs it: its arguments and standard input, a settings folder
// of its own (with a settings file when one is given) and FPTEST_PASSWORD set or unset; its exit
// status and what it wrote. FPCMD_PATH names the program.

#include "support/pty_peer.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <pty.h>
#include <unistd.h>

struct FpcmdRun {
    int exitCode = -1; // -1: it did not end normally, or not in time
    QByteArray out;    // standard output (empty when it went to a file)
    QByteArray err;    // standard error; on a terminal what the terminal showed (CR LF line ends)

    // The answer texts of the output lines, in order.
    QList<QByteArray> Answers() const {
        QList<QByteArray> answers;
        for (const QByteArray& line : out.split('\n')) {
            const qsizetype at = line.indexOf("answer \"");
            if (at >= 0)
                answers << line.mid(at + 8, line.size() - at - 9);
        }
        return answers;
    }
};

struct FpcmdCall {
    QStringList args;
    QByteArray input;         // standard input, closed after it
    QByteArray password;      // FPTEST_PASSWORD; null: unset
    QByteArray settings;      // the text of the settings file; empty: no file
    QString outputFile;       // standard output goes to this file instead
    QString workingDirectory; // where fpcmd runs; empty: the test's own
    // Standard output is a pipe nobody reads (SIGPIPE ignored, as a shell may leave it): every
    // write to it fails.
    bool outputClosed = false;
    bool errorsOnTerminal = false; // standard error on a pseudo-terminal of its own
    // Looked at every 20 ms while fpcmd runs, with its standard error so far and its process id.
    std::function<void(const QByteArray& err, qint64 pid)> whileRunning;
    int timeoutMs = 120000;
    // Runs in the child before fpcmd starts (e.g. to drop privileges); 0 or errno.
    std::function<int()> childSetup;

    FpcmdRun Run() const {
        FpcmdRun run;
        QTemporaryDir config;
        if (!settings.isEmpty()) {
            QDir(config.path()).mkpath(QStringLiteral("fptest"));
            QFile file(config.filePath(QStringLiteral("fptest/fptest.conf")));
            if (!file.open(QIODevice::WriteOnly) || file.write(settings) != settings.size())
                return run;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
        env.remove(QStringLiteral("FPTEST_PASSWORD"));
        if (!password.isNull())
            env.insert(QStringLiteral("FPTEST_PASSWORD"), QString::fromUtf8(password));
        QProcess p;
        p.setProcessEnvironment(env);
        if (!outputFile.isEmpty())
            p.setStandardOutputFile(outputFile);
        if (!workingDirectory.isEmpty())
            p.setWorkingDirectory(workingDirectory);

        int master = -1;
        int slave = -1;
        int closedOut[2] = {-1, -1};
        if (outputClosed) {
            if (::pipe(closedOut) != 0)
                return run;
            ::close(closedOut[0]);
        }
        if (errorsOnTerminal) {
            if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0)
                return run;
            fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
        }
        const int out = closedOut[1];
        p.setChildProcessModifier([slave, out, setup = childSetup] {
            if (setup && setup() != 0)
                ::_exit(126);
            if (slave >= 0)
                ::dup2(slave, STDERR_FILENO);
            if (out >= 0) {
                std::signal(SIGPIPE, SIG_IGN);
                ::dup2(out, STDOUT_FILENO);
            }
        });
        const auto drain = [&] {
            if (master < 0) {
                run.err += p.readAllStandardError();
                return;
            }
            char buffer[4096];
            for (ssize_t n; (n = ::read(master, buffer, sizeof buffer)) > 0;)
                run.err.append(buffer, n);
        };

        p.start(QStringLiteral(FPCMD_PATH), args);
        if (slave >= 0)
            ::close(slave);
        if (out >= 0)
            ::close(out);
        if (p.waitForStarted(10000)) {
            p.write(input);
            p.closeWriteChannel();
            const QDeadlineTimer deadline(timeoutMs);
            while (p.state() != QProcess::NotRunning && !p.waitForFinished(20) &&
                   !deadline.hasExpired()) {
                drain();
                if (whileRunning)
                    whileRunning(run.err, p.processId());
            }
        }
        const bool finished = p.state() == QProcess::NotRunning;
        if (!finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        drain();
        if (master >= 0)
            ::close(master);
        if (finished && p.exitStatus() == QProcess::NormalExit &&
            p.error() != QProcess::FailedToStart)
            run.exitCode = p.exitCode();
        run.out = p.readAllStandardOutput();
        return run;
    }
};

// The common call: arguments, standard input, FPTEST_PASSWORD (null: unset).
inline FpcmdRun Fpcmd(const QStringList& args, const QByteArray& input = {},
                      const QByteArray& password = {}) {
    FpcmdCall call;
    call.args = args;
    call.input = input;
    call.password = password;
    return call.Run();
}

// fpcmd against a scripted printer on a pseudo-terminal of its own: "%PORT%" in the arguments
// and in the settings file stands for its device. The requests it read come back with the run.
struct PeerRun {
    FpcmdRun run;
    QList<QByteArray> requests; // the request frames, in order
    QString device;
};
inline PeerRun RunFpcmdOnPeer(FpcmdCall call, const PtyPeer::Script& script) {
    PeerRun result;
    PtyPeer peer(script);
    if (!peer.Start())
        return result;
    result.device = peer.SlavePath();
    call.args.replaceInStrings(QStringLiteral("%PORT%"), result.device);
    call.settings.replace("%PORT%", result.device.toUtf8());
    result.run = call.Run();
    result.requests = peer.Requests();
    return result;
}
