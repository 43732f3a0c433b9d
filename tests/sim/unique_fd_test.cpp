/*
 * Checks when a UniqueFd closes its descriptor and when it hands it on, using real pipes so that
 * the system itself can be asked. Each test notes the plain number, destroys, moves, overwrites or
 * releases the owner, and then looks whether that number is still open. Closed numbers get reused,
 * so no other descriptor may be opened before that look.
 */
#include "sim/unique_fd.h"

#include <QTest>

#include <fcntl.h>
#include <unistd.h>

namespace {

// F_GETFD only reads the descriptor's flags and fails on a closed number, so asking changes
// nothing.
bool IsOpen(int fd) {
    return fcntl(fd, F_GETFD) != -1;
}

// A pipe's two ends, each owned.
struct Pipe {
    UniqueFd read, write;
    Pipe() {
        int fds[2] = {-1, -1};
        if (pipe(fds) == 0) {
            read.Reset(fds[0]);
            write.Reset(fds[1]);
        }
    }
};

} // namespace

class UniqueFdTest : public QObject {
    Q_OBJECT
private slots:
    void closesWhenItGoes() {
        int fd = -1;
        {
            Pipe p;
            fd = p.read.Get();
            QVERIFY(IsOpen(fd));
        }
        QVERIFY(!IsOpen(fd));
    }

    void moveHandsOnWithoutClosing() {
        Pipe p;
        const int fd = p.read.Get();
        UniqueFd moved(std::move(p.read));
        QVERIFY(!p.read.Valid());
        QCOMPARE(moved.Get(), fd);
        QVERIFY(IsOpen(fd));
    }

    void assignmentClosesWhatWasHeld() {
        Pipe a, b;
        const int old = a.read.Get();
        const int kept = b.read.Get();
        a.read = std::move(b.read);
        QVERIFY(!IsOpen(old));
        QCOMPARE(a.read.Get(), kept);
        QVERIFY(IsOpen(kept));
    }

    void releaseGivesUpWithoutClosing() {
        Pipe p;
        const int fd = p.write.Release();
        QVERIFY(!p.write.Valid());
        QVERIFY(IsOpen(fd));
        // After Release the test is the owner and must close the descriptor itself, or it would
        // leak.
        close(fd);
    }
};

QTEST_MAIN(UniqueFdTest)
#include "unique_fd_test.moc"
