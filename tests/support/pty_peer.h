#pragma once

#include "base/frame_codec.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

// A scripted printer at the far end of a pseudo-terminal. The test keeps the master side (raw,
// so bytes pass unaltered); the link opens SlavePath(). A thread reads the request frames and
// writes the script's reply to each.
class PtyPeer {
public:
    struct Reply {
        QByteArray bytes;         // written as they are; empty for silence
        bool hangUpAfter = false; // close the master after writing (the device vanishes)
    };
    // index counts the request frames from 0.
    using Script = std::function<Reply(const QByteArray& request, int index)>;

    explicit PtyPeer(Script script);
    ~PtyPeer();
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    // Opens the pseudo-terminal and starts serving. False when no pseudo-terminal is available.
    bool Start();
    QString SlavePath() const { return slavePath_; }
    // The request frames read so far.
    QList<QByteArray> Requests() const;
    // Closes the master soon (from any thread), as an unplugged device would vanish.
    void HangUp() { hangUpRequested_ = true; }

private:
    void Serve();
    void TakeFrames(Frame::RequestDecoder& decoder);

    Script script_;
    int master_ = -1;
    QString slavePath_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> hangUpRequested_{false};
    mutable std::mutex mutex_;
    QList<QByteArray> requests_;
};
