// End to end, the service functions: fpcmd's dump and logo runs against fpsim on a real
// pseudo-terminal, with fpsim's memory images and its picture of the logo, and the fill run over
// the link, read back from fpsim's fiscal memory.

#include "base/calendar_clock.h"
#include "base/random_source.h"
#include "service/fill_runs.h"
#include "service/logo_rows.h"
#include "support/device_link.h"
#include "support/file_bytes.h"
#include "support/fpcmd_runner.h"
#include "support/fpsim_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray RandomBytes(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

} // namespace

class ServiceE2eTest : public QObject {
    Q_OBJECT
private slots:
    void fillResetsThenClosures();
    // A whole memory read by fpcmd is byte for byte the image fpsim was given.
    void dumpEqualsTheImage_data() {
        QTest::addColumn<QString>("memory");
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("size");
        QTest::newRow("fiscal memory") << "fiscal"
                                       << "--fm" << 0x50000;
        QTest::newRow("code memory") << "code"
                                     << "--code" << 0x20000;
    }
    void dumpEqualsTheImage() {
        QFETCH(QString, memory);
        QFETCH(QString, option);
        QFETCH(int, size);
        QTemporaryDir dir;
        const QByteArray image = RandomBytes(size, quint32(size));
        QVERIFY(WriteBytes(dir.filePath("image.bin"), image));
        Fpsim sim({option, dir.filePath("image.bin")});
        QVERIFY(!sim.Device().isEmpty());
        const QString out = dir.filePath("dump.bin");
        const FpcmdRun run =
            Fpcmd({"-p", sim.Device(), "-b", "115200", "dump", memory, out}, {}, "4927");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(ReadBytes(out), image);
    }

    // Where the dump goes: "-" is standard output (messages stay on standard error), a device or
    // a FIFO is written in place (private nodes here), and a write that fails there is an error:
    // exit 3 for standard output, 2 for a device.
    void dumpOutputs_data() {
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("standard output") << "-" << 0;
        QTest::newRow("closed standard output") << "closed -" << 3;
        QTest::newRow("device") << "device 3" << 0;
        QTest::newRow("full device") << "device 7" << 2;
        QTest::newRow("FIFO with a reader") << "fifo" << 0;
    }
    void dumpOutputs() {
        QFETCH(QString, target);
        QFETCH(int, exitCode);
        QTemporaryDir dir;
        const QByteArray image = RandomBytes(0x20000, 7);
        QVERIFY(WriteBytes(dir.filePath("image.bin"), image));
        Fpsim sim({"--code", dir.filePath("image.bin")});
        QVERIFY(!sim.Device().isEmpty());
        FpcmdCall call;
        QString out = QStringLiteral("-");
        call.outputClosed = target.startsWith("closed");
        int reader = -1;
        QByteArray read;
        if (target.startsWith("device")) {
            out = dir.filePath("node");
            const int minor = target.section(' ', 1).toInt();
            if (::mknod(QFile::encodeName(out).constData(), S_IFCHR | 0600, makedev(1, minor)))
                QSKIP("cannot make a device node here");
        } else if (target == "fifo") {
            out = dir.filePath("fifo");
            QVERIFY(::mkfifo(QFile::encodeName(out).constData(), 0600) == 0);
            reader = ::open(QFile::encodeName(out).constData(), O_RDONLY | O_NONBLOCK);
            QVERIFY(reader >= 0);
            call.whileRunning = [&](const QByteArray&, qint64) {
                char buffer[65536];
                for (ssize_t n; (n = ::read(reader, buffer, sizeof buffer)) > 0;)
                    read.append(buffer, n);
            };
        }
        call.args = QStringList{"-p", sim.Device(), "-b", "115200", "dump", "code", out};
        const FpcmdRun run = call.Run();
        if (reader >= 0) {
            call.whileRunning(QByteArray(), 0);
            ::close(reader);
        }
        QVERIFY2(run.exitCode == exitCode, run.err.constData());
        if (target == "-") {
            QCOMPARE(run.out, image);
            QVERIFY2(run.err == "fpcmd: 131072 bytes written to standard output.\n",
                     run.err.constData());
        } else if (target == "fifo") {
            QCOMPARE(read, image);
        } else {
            QVERIFY(run.out.isEmpty());
        }
        if (exitCode == 3)
            QVERIFY2(run.err.contains("fpcmd: cannot write to standard output: "),
                     run.err.constData());
        if (exitCode == 2)
            QVERIFY2(run.err.contains("fpcmd: cannot write " + out.toUtf8() + ": "),
                     run.err.constData());
        if (out != "-") {
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(out).constData(), &info), 0);
            QVERIFY(target == "fifo" ? S_ISFIFO(info.st_mode) : S_ISCHR(info.st_mode));
        }
    }

    // fpsim refuses an image of the wrong size.
    void imageOfWrongSize() {
        QTemporaryDir dir;
        QVERIFY(WriteBytes(dir.filePath("short.bin"), QByteArray(1000, 'x')));
        Fpsim sim({"--fm", dir.filePath("short.bin")});
        QVERIFY(sim.Device().isEmpty());
        QCOMPARE(sim.WaitExit(), 2);
        QVERIFY(sim.Errors().contains("327680 bytes"));
    }

    // The rows fpsim holds after fpcmd's upload are the picture's, at the bottom of the logo.
    void logoUpload() {
        QTemporaryDir dir;
        QImage picture(200, 30, QImage::Format_RGB32);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 200; ++x)
                picture.setPixel(x, y, (x / 4 + y) % 3 ? qRgb(255, 255, 255) : qRgb(20, 20, 20));
        const QString bmp = dir.filePath("logo.bmp");
        QVERIFY(picture.save(bmp, "BMP"));
        const QString pbm = dir.filePath("logo.pbm");
        Fpsim sim({"--logo-out", pbm});
        QVERIFY(!sim.Device().isEmpty());
        const FpcmdRun run = Fpcmd({"-p", sim.Device(), "logo", bmp}, {}, "4927");
        QCOMPARE(run.exitCode, 0);

        // The picture's 25 bytes a row, then zero bits to 54 bytes; blank rows all zero.
        QByteArray expected = "P4\n432 96\n";
        const LogoRows rows = BuildLogoRows(picture);
        for (int row = 0; row < 96; ++row) {
            QByteArray bytes = row < 66 ? QByteArray() : rows.rows.at(row - 66);
            bytes.append(54 - bytes.size(), '\0');
            expected += bytes;
        }
        QCOMPARE(ReadBytes(pbm), expected);
        QCOMPARE(Fpcmd({"-p", sim.Device(), "logo", "off"}, {}, "4927").exitCode, 0);
    }
};

// The fill run over the pseudo-terminal: 3 resets, then 2 closures, read back from fpsim's
// fiscal memory as the five records after those it had.
void ServiceE2eTest::fillResetsThenClosures() {
    Fpsim sim;
    DeviceLink l(sim.Device());
    QVERIFY(l.Open());
    SystemCalendarClock calendar;
    UniformRandom random;
    FillInputs in;
    in.defaultPassword = "4927";
    in.calendar = &calendar;
    in.random = &random;
    bool cancel = false;
    in.mode = FillMode::Resets;
    in.countText = "3";
    QCOMPARE(RunFill(l.link, in, cancel, {}).done, 3);
    in.mode = FillMode::Closures;
    in.countText = "2";
    const FillResult closures = RunFill(l.link, in, cancel, {});
    QCOMPARE(int(closures.end), int(FillEnd::Completed));
    QCOMPARE(closures.done, 2);
    QVERIFY(l.hooks.errors.isEmpty());
    QCOMPARE(l.hooks.statusDialogs, 0);

    // Records of 64 bytes after a header of 0x100: type 2 a reset, type 1 a closure.
    QByteArray types;
    for (int i = 0; i < 6; ++i) {
        const QByteArray address =
            QByteArray::number(0x100 + i * 64, 16).toUpper().rightJustified(5, '0');
        QCOMPARE(l.link.ExecuteCommand(0x74, address + ",64"), 0);
        types += QByteArray::fromHex(l.link.AnswerData.left(2));
    }
    QCOMPARE(types, QByteArray("\x02\x02\x02\x01\x01\xFF", 6));
}

QTEST_GUILESS_MAIN(ServiceE2eTest)
#include "service_e2e_test.moc"
