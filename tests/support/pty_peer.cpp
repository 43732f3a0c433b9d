#include "support/pty_peer.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

PtyPeer::PtyPeer(Script script) : script_(std::move(script)) {}

PtyPeer::~PtyPeer() {
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
    if (master_ >= 0)
        ::close(master_);
}

bool PtyPeer::Start() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0)
        return false;
    // A program the test starts must not inherit the master, or closing it here would not
    // hang up the line.
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
        return false;
    const char* name = ::ptsname(master_);
    if (!name)
        return false;
    slavePath_ = QString::fromLocal8Bit(name);
    // Settings made on the master apply to the line: raw, so that no byte is translated or echoed.
    termios tio{};
    if (::tcgetattr(master_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(master_, TCSANOW, &tio);
    }
    thread_ = std::thread([this] { Serve(); });
    return true;
}

QList<QByteArray> PtyPeer::Requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

void PtyPeer::Serve() {
    Frame::RequestDecoder decoder;
    while (!stop_ && master_ >= 0) {
        if (hangUpRequested_) {
            ::close(master_);
            master_ = -1;
            return;
        }
        pollfd p{master_, POLLIN, 0};
        const int ready = ::poll(&p, 1, 20);
        if (ready <= 0)
            continue;
        if (!(p.revents & POLLIN)) {
            // No slave open (yet or any more): the master reports a hang-up; wait a little.
            ::usleep(10000);
            continue;
        }
        char buffer[512];
        const ssize_t got = ::read(master_, buffer, sizeof buffer);
        if (got <= 0) {
            ::usleep(10000);
            continue;
        }
        decoder.Feed(QByteArrayView(buffer, got));
        TakeFrames(decoder);
    }
}

void PtyPeer::TakeFrames(Frame::RequestDecoder& decoder) {
    for (auto step = decoder.Next(); step.kind != Frame::RequestDecoder::Step::More;
         step = decoder.Next()) {
        if (step.kind != Frame::RequestDecoder::Step::Found)
            continue;
        const Frame::Request& r = step.request;
        const QByteArray request = Frame::BuildRequest(r.seq, r.command, r.data);
        int index = 0;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            index = static_cast<int>(requests_.size());
            requests_ << request;
        }
        const Reply reply = script_ ? script_(request, index) : Reply{};
        qsizetype done = 0;
        while (done < reply.bytes.size()) {
            const ssize_t put = ::write(master_, reply.bytes.constData() + done,
                                        static_cast<size_t>(reply.bytes.size() - done));
            if (put <= 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            done += put;
        }
        if (reply.hangUpAfter) {
            // A moment for the link to take the bytes written, so that it mostly loses the device
            // in the middle of the answer; before it, the outcome is the same.
            ::usleep(20000);
            ::close(master_);
            master_ = -1;
            decoder.Clear();
            return;
        }
    }
}
