#pragma once

// fpsim as a child process for the length of a test or a benchmark, on a pseudo-terminal of its
// own; its device path is the first line it prints. A plain child: no event loop watches its
// pipes, so a benchmark's link meets no extra wake-ups. FPSIM_PATH names the program.

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryFile>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class Fpsim {
public:
    // What becomes of fpsim's standard error: kept for Errors(), or passed on to ours.
    enum class ErrorOutput { Kept, PassedOn };

    // Starts fpsim (or the program at `path`) and reads its device path; a start that takes over
    // 10 s leaves it empty.
    explicit Fpsim(const QStringList& args = {}, ErrorOutput errors = ErrorOutput::Kept,
                   const QString& path = QStringLiteral(FPSIM_PATH)) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        std::vector<QByteArray> words{QFile::encodeName(path)};
        for (const QString& arg : args)
            words.push_back(arg.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        if (errors == ErrorOutput::Kept && errors_.open())
            ::posix_spawn_file_actions_adddup2(&actions, errors_.handle(), STDERR_FILENO);
        pid_t pid = 0;
        const bool started =
            ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
        ::posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
        if (!started)
            return;
        pid_ = pid;
        // The first line, or what came before fpsim ended or the time ran out.
        QByteArray line;
        const QDeadlineTimer deadline(10000);
        pollfd p{out_, POLLIN, 0};
        char c = 0;
        while (!line.endsWith('\n') && !deadline.hasExpired() &&
               ::poll(&p, 1, int(deadline.remainingTime())) > 0 && ::read(out_, &c, 1) == 1)
            line += c;
        if (line.endsWith('\n'))
            device_ = QString::fromLocal8Bit(line).trimmed();
    }
    ~Fpsim() {
        if (Running())
            Stop();
        if (Running()) {
            ::kill(pid_, SIGKILL);
            Reap(5000);
        }
        if (out_ >= 0)
            ::close(out_);
    }
    Fpsim(const Fpsim&) = delete;
    Fpsim& operator=(const Fpsim&) = delete;

    // Empty when fpsim did not start.
    QString Device() const { return device_; }
    qint64 ProcessId() const { return pid_; }
    // Sends the signal and waits up to 10 s; the exit code, or -1 when it did not end normally.
    int Stop(int signal = SIGTERM) {
        if (Running())
            ::kill(pid_, signal);
        return WaitExit();
    }
    // Waits up to 10 s for fpsim to end; its exit code, or -1 when it did not end normally.
    int WaitExit() {
        Reap(10000);
        return exited_ && WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
    }
    // What fpsim wrote on its standard error so far (ErrorOutput::Kept).
    QByteArray Errors() {
        QFile file(errors_.fileName());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    bool Running() const { return pid_ > 0 && !exited_; }
    void Reap(int ms) {
        const QDeadlineTimer deadline(ms);
        while (Running()) {
            const pid_t got = ::waitpid(pid_, &status_, WNOHANG);
            if (got == pid_ || got < 0)
                exited_ = true;
            else if (deadline.hasExpired())
                return;
            else
                ::usleep(10000);
        }
    }

    QTemporaryFile errors_;
    pid_t pid_ = 0;
    int out_ = -1;
    int status_ = 0;
    bool exited_ = false;
    QString device_;
};
