// End to end: fpcmd's dump and logo runs against fpsim on a real pseudo-terminal, with fpsim's
// memory images and its picture of the logo.

#include "fpsim_process.h"
#include "service/logo_rows.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

struct Run {
    int exitCode = -1;
    QByteArray err;
};

Run Fpcmd(const QStringList& args) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    static QTemporaryDir config;
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    env.insert(QStringLiteral("FPTEST_PASSWORD"), QStringLiteral("4927"));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(FPCMD_PATH), args);
    p.closeWriteChannel();
    Run run;
    if (p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit)
        run.exitCode = p.exitCode();
    run.err = p.readAllStandardError();
    return run;
}

QByteArray RandomBytes(int size, quint32 seed) {
    QRandomGenerator random(seed);
    QByteArray bytes(size, '\0');
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class ServiceE2eTest : public QObject {
    Q_OBJECT
private slots:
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
        QVERIFY(WriteFile(dir.filePath("image.bin"), image));
        Fpsim sim({option, dir.filePath("image.bin")});
        QVERIFY(!sim.Device().isEmpty());
        const QString out = dir.filePath("dump.bin");
        const Run run = Fpcmd({"-p", sim.Device(), "-b", "115200", "dump", memory, out});
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(ReadFile(out), image);
    }

    // fpsim refuses an image of the wrong size.
    void imageOfWrongSize() {
        QTemporaryDir dir;
        QVERIFY(WriteFile(dir.filePath("short.bin"), QByteArray(1000, 'x')));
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
        const Run run = Fpcmd({"-p", sim.Device(), "logo", bmp});
        QCOMPARE(run.exitCode, 0);

        // The picture's 25 bytes a row, then zero bits to 54 bytes; blank rows all zero.
        QByteArray expected = "P4\n432 96\n";
        const LogoRows rows = BuildLogoRows(picture);
        for (int row = 0; row < 96; ++row) {
            QByteArray bytes = row < 66 ? QByteArray() : rows.rows.at(row - 66);
            bytes.append(54 - bytes.size(), '\0');
            expected += bytes;
        }
        QCOMPARE(ReadFile(pbm), expected);
        QCOMPARE(Fpcmd({"-p", sim.Device(), "logo", "off"}).exitCode, 0);
    }
};

QTEST_GUILESS_MAIN(ServiceE2eTest)
#include "service_e2e_test.moc"
