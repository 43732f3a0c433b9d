// fpcmd's service runs (dump, logo) as a shell sees them, against a scripted printer on a
// pseudo-terminal: exit status, messages, the requests sent and the file written.

#include "support/fpcmd_runner.h"
#include "support/frames.h"
#include "support/pty_peer.h"

#include "service/logo_rows.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

namespace {

const Status6 Plain = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

// The printer's answer to a request: data and status; empty data and plain status by default.
using Printer = std::function<QByteArray(const Request& request, Status6& status)>;

struct Outcome {
    int exitCode = -1;
    QByteArray err;
    QList<Request> requests;
};

Outcome RunFpcmd(const QStringList& args, const Printer& printer, const QByteArray& password = {},
                 const QByteArray& settings = {}) {
    FpcmdCall call;
    call.args = args;
    call.password = password;
    call.settings = settings;
    call.timeoutMs = 60000;
    const PeerRun peer = RunFpcmdOnPeer(call, [&](const QByteArray& frame, int) {
        const Request request = ParseRequest(frame);
        Status6 status = Plain;
        const QByteArray data = printer(request, status);
        return PtyPeer::Reply{AnswerFrame(request.seq, quint8(request.command), data, status)};
    });
    Outcome outcome{peer.run.exitCode, peer.run.err, {}};
    for (const QByteArray& frame : peer.requests)
        outcome.requests << ParseRequest(frame);
    return outcome;
}

// Memory of the scripted printer: byte k is k's low byte mixed a little.
QByteArray Memory(int size) {
    QByteArray bytes(size, '\0');
    for (int k = 0; k < size; ++k)
        bytes[k] = char((k * 7 + k / 256) & 0xFF);
    return bytes;
}

// Answers status requests plainly and read requests from Memory().
QByteArray ReadBlock(const Request& request) {
    static const QByteArray memory = Memory(0x50000);
    const int address = request.data.left(5).toInt(nullptr, 16);
    return memory.mid(address, 64).toHex().toUpper();
}

QString WritePicture(const QTemporaryDir& dir, const QImage& picture) {
    const QString path = dir.filePath("logo.bmp");
    picture.save(path, "BMP");
    return path;
}

// Pictures whose data does not match their headers, by name, written into `dir`.
void WriteBrokenPictures(const QTemporaryDir& dir) {
    // The bytes Qt writes for a picture, to spoil.
    const auto saved = [&dir](const QImage& image) {
        image.save(dir.filePath("source.bmp"), "BMP");
        QFile file(dir.filePath("source.bmp"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto put = [](QByteArray& bytes, int at, quint32 value) {
        for (int i = 0; i < 4; ++i)
            bytes[at + i] = char(value >> (8 * i));
    };
    QImage mono(432, 96, QImage::Format_Mono);
    mono.fill(1);
    const QByteArray full = saved(mono);
    QByteArray offsetPast = full;
    put(offsetPast, 10, quint32(full.size() + 10));
    QImage indexed(40, 30, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    indexed.fill(1);
    QByteArray pastPalette = saved(indexed);
    pastPalette[pastPalette.size() - 1] = char(255); // a pixel of the top row names colour 255
    QByteArray rle = saved(indexed);
    put(rle, 30, 1); // RLE8
    const QList<std::pair<const char*, QByteArray>> files = {
        {"cut200.bmp", full.left(200)},
        {"cutshort.bmp", full.left(full.size() - 100)},
        {"offset.bmp", offsetPast},
        {"palette.bmp", pastPalette},
        {"rle.bmp", rle}};
    for (const auto& [name, bytes] : files) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
}

QImage Stripes(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, x % 3 == y % 3 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

} // namespace

class FpcmdServiceTest : public QObject {
    Q_OBJECT
private slots:
    // A read the printer stops: the blocks before stay in FILE, standard error names where.
    void dumpStops_data() {
        QTest::addColumn<QString>("memory");
        QTest::addColumn<int>("failingBlock");
        QTest::addColumn<bool>("badHex");
        QTest::newRow("printer rejects block 3") << "fiscal" << 3 << false;
        QTest::newRow("not hex at block 2 of the code memory") << "code" << 2 << true;
        QTest::newRow("first block rejected: an empty file") << "fiscal" << 0 << false;
    }
    void dumpStops() {
        QFETCH(QString, memory);
        QFETCH(int, failingBlock);
        QFETCH(bool, badHex);
        QTemporaryDir dir;
        const QString file = dir.filePath("dump.bin");
        const int command = memory == "fiscal" ? 116 : 132;
        const QByteArray failing =
            QByteArray::number(failingBlock * 64, 16).toUpper().rightJustified(5, '0');
        const Outcome outcome =
            RunFpcmd({"-p", "%PORT%", "dump", memory, file}, [&](const Request& r, Status6& s) {
                if (r.command != command)
                    return QByteArray();
                if (r.data.startsWith(failing)) {
                    if (badHex)
                        return QByteArray(128, 'Q');
                    s[0] |= 0x02;
                }
                return ReadBlock(r);
            });
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.contains(failing), outcome.err.constData());
        QCOMPARE(DataOf(outcome.requests, 74).size(), 2);
        const QList<QByteArray> blocks = DataOf(outcome.requests, command);
        QCOMPARE(blocks.size(), failingBlock + 1);
        QCOMPARE(blocks.last(), failing + ",64");
        QFile written(file);
        QVERIFY(written.open(QIODevice::ReadOnly));
        QCOMPARE(written.readAll(), Memory(0x50000).left(failingBlock * 64));
    }

    // The status check fails: no block asked for, FILE left as it was.
    void dumpStatusFails() {
        QTemporaryDir dir;
        const QString file = dir.filePath("dump.bin");
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old content");
        old.close();
        const Outcome outcome =
            RunFpcmd({"-p", "%PORT%", "dump", "fiscal", file}, [](const Request&, Status6& s) {
                s[0] |= 0x01;
                return QByteArray();
            });
        QCOMPARE(outcome.exitCode, 1);
        QCOMPARE(outcome.requests.size(), 1);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old content"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"dump.bin"});
    }

    // Exit status 2 and nothing sent: usage errors, a file that cannot be written, a picture
    // that cannot be read, a password too long.
    void refusedBeforeSending_data() {
        QTest::addColumn<QStringList>("words");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QByteArray>("message");
        QTest::newRow("dump without a file")
            << QStringList{"dump", "fiscal"} << QByteArray() << QByteArray("fpcmd: dump takes");
        QTest::newRow("unknown memory") << QStringList{"dump", "ram", "x.bin"} << QByteArray()
                                        << QByteArray("fpcmd: unknown memory 'ram'");
        QTest::newRow("dump with too many words")
            << QStringList{"dump", "code", "a.bin", "b.bin"} << QByteArray()
            << QByteArray("fpcmd: dump takes");
        QTest::newRow("file in a missing folder")
            << QStringList{"dump", "code", "%DIR%/missing/x.bin"} << QByteArray()
            << QByteArray("fpcmd: cannot write ");
        QTest::newRow("logo without a picture")
            << QStringList{"logo"} << QByteArray() << QByteArray("fpcmd: logo takes");
        QTest::newRow("picture missing") << QStringList{"logo", "%DIR%/none.bmp"} << QByteArray()
                                         << QByteArray("fpcmd: cannot read the picture ");
        QTest::newRow("picture not a bitmap")
            << QStringList{"logo", "%DIR%/text.bmp"} << QByteArray()
            << QByteArray("fpcmd: cannot read the picture ");
        // Pictures whose data does not match their headers: one message, nothing sent.
        for (const char* name : {"cut200", "cutshort", "offset", "palette", "rle"})
            QTest::newRow(qPrintable(QStringLiteral("broken picture %1").arg(name)))
                << QStringList{"logo", QStringLiteral("%DIR%/%1.bmp").arg(name)} << QByteArray()
                << QByteArray("fpcmd: cannot read the picture ");
        QTest::newRow("password of 9 bytes")
            << QStringList{"logo", "%DIR%/logo.bmp"} << QByteArray("123456789")
            << QByteArray("fpcmd: FPTEST_PASSWORD is 9 bytes long");
        QTest::newRow("password without a Windows-1251 form")
            << QStringList{"logo", "%DIR%/logo.bmp"} << QByteArray("中")
            << QByteArray("fpcmd: FPTEST_PASSWORD has characters");
        // One rule for every password fpcmd sends: a comma or a control byte would change the
        // fields of the command.
        QTest::newRow("logo password with a comma")
            << QStringList{"logo", "%DIR%/logo.bmp"} << QByteArray("4,9")
            << QByteArray("fpcmd: FPTEST_PASSWORD holds a comma or a control character");
        QTest::newRow("article password with a comma")
            << QStringList{"articles", "delete", "12"} << QByteArray("49,27")
            << QByteArray("fpcmd: FPTEST_PASSWORD holds a comma or a control character");
        QTest::newRow("article password with a line feed")
            << QStringList{"articles", "send", "%DIR%/table.art"} << QByteArray("49\n27")
            << QByteArray("fpcmd: FPTEST_PASSWORD holds a comma or a control character");
        QTest::newRow("article password too long")
            << QStringList{"articles", "delete", "12"} << QByteArray(211, '7')
            << QByteArray("fpcmd: FPTEST_PASSWORD is 211 bytes long; the password of the "
                          "article commands takes at most 210");
    }
    void refusedBeforeSending() {
        QFETCH(QStringList, words);
        QFETCH(QByteArray, password);
        QFETCH(QByteArray, message);
        QTemporaryDir dir;
        WritePicture(dir, Stripes(16, 4));
        WriteBrokenPictures(dir);
        QFile text(dir.filePath("text.bmp"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a picture");
        text.close();
        QFile table(dir.filePath("table.art"));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("00012,1,12.50,1,Bread\r\n");
        table.close();
        words.replaceInStrings("%DIR%", dir.path());
        const Outcome outcome = RunFpcmd(
            QStringList{"-p", "%PORT%"} + words,
            [](const Request&, Status6&) { return QByteArray(); }, password);
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY2(outcome.err.startsWith(message), outcome.err.constData());
        QVERIFY(outcome.requests.isEmpty());
        // One message, no decoder warnings.
        if (QByteArray(QTest::currentDataTag()).startsWith("broken picture"))
            QCOMPARE(outcome.err.count('\n'), 1);
    }

    // DefaultPassword of the settings file is held to the same rule: "49,27" (which the file
    // format reads as a list) is refused as it stands, not sent as an empty password.
    void defaultPasswordWithACommaIsRefused_data() {
        QTest::addColumn<QStringList>("words");
        QTest::newRow("fill closures") << QStringList{"fill", "closures", "1"};
        QTest::newRow("test-sales") << QStringList{"test-sales", "%DIR%/log.txt", "1"};
    }
    void defaultPasswordWithACommaIsRefused() {
        QFETCH(QStringList, words);
        QTemporaryDir dir;
        words.replaceInStrings("%DIR%", dir.path());
        const Outcome outcome = RunFpcmd(
            QStringList{"-p", "%PORT%"} + words,
            [](const Request&, Status6&) { return QByteArray(); }, QByteArray(),
            "DefaultPassword=49,27\n");
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY2(outcome.err.startsWith("fpcmd: DefaultPassword holds a comma"),
                 outcome.err.constData());
        QVERIFY(outcome.requests.isEmpty());
    }

    // The dialog's steps: 96 rows with the password from the environment, then "L1".
    void logoUpload() {
        QTemporaryDir dir;
        const QImage picture = Stripes(100, 30);
        const QString path = WritePicture(dir, picture);
        const Outcome outcome = RunFpcmd(
            {"-p", "%PORT%", "logo", path}, [](const Request&, Status6&) { return QByteArray(); },
            "pw");
        QCOMPARE(outcome.exitCode, 0);
        QList<QByteArray> texts;
        for (const QByteArray& t : LogoRowTexts(BuildLogoRows(picture), "pw"))
            texts << t;
        QCOMPARE(DataOf(outcome.requests, 115), texts);
        QCOMPARE(outcome.requests.size(), 97);
        QCOMPARE(outcome.requests.last().command, 43);
        QCOMPARE(outcome.requests.last().data, QByteArray("L1"));
    }

    // A row refused for a syntax error alone (as a refused password refuses every picture
    // row) stops the upload too: no "L1", exit 1, and the message says the printer holds a
    // partly new logo.
    void logoRowsRefused() {
        QTemporaryDir dir;
        const QString path = WritePicture(dir, Stripes(16, 10));
        const Outcome outcome = RunFpcmd(
            {"-p", "%PORT%", "logo", path},
            [](const Request& r, Status6& s) {
                if (r.data.startsWith("pw,"))
                    s[0] |= 0x01;
                return QByteArray();
            },
            "pw");
        QCOMPARE(outcome.exitCode, 1);
        // Where the upload stopped, then the status bits the printer set, on one line.
        QVERIFY2(outcome.err.endsWith("fpcmd: the upload stopped at logo row 86, which the "
                                      "printer did not take: the printer now holds a partly new "
                                      "logo (rows 0 to 85 replaced). Logo printing was not "
                                      "switched on.\nstatus bits of command 115 (logo row): "
                                      "Syntax error\n"),
                 outcome.err.constData());
        QCOMPARE(DataOf(outcome.requests, 115).size(), 87);
        QVERIFY(DataOf(outcome.requests, 43).isEmpty());
    }

    // A row failing under the general mask: nothing more is sent, no "L1", exit 1.
    void logoStops() {
        QTemporaryDir dir;
        const QString path = WritePicture(dir, Stripes(16, 40));
        const Outcome outcome =
            RunFpcmd({"-p", "%PORT%", "logo", path}, [](const Request& r, Status6& s) {
                if (r.data == "10,00")
                    s[0] |= 0x20; // common error
                return QByteArray();
            });
        QCOMPARE(outcome.exitCode, 1);
        QVERIFY2(outcome.err.contains("row 10"), outcome.err.constData());
        QCOMPARE(outcome.requests.size(), 11);
        QVERIFY(DataOf(outcome.requests, 43).isEmpty());
    }

    void logoSwitch_data() {
        QTest::addColumn<QString>("word");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<int>("exitCode");
        QTest::newRow("on") << "on" << false << 0;
        QTest::newRow("off") << "off" << false << 0;
        QTest::newRow("off refused") << "off" << true << 1;
    }
    void logoSwitch() {
        QFETCH(QString, word);
        QFETCH(bool, refused);
        QFETCH(int, exitCode);
        const Outcome outcome =
            RunFpcmd({"-p", "%PORT%", "logo", word}, [&](const Request&, Status6& s) {
                if (refused)
                    s[1] |= 0x02;
                return QByteArray();
            });
        QCOMPARE(outcome.exitCode, exitCode);
        QCOMPARE(outcome.requests.size(), 1);
        QCOMPARE(outcome.requests.first().command, 43);
        QCOMPARE(outcome.requests.first().data, word == "on" ? QByteArray("L1") : "L0");
    }
};

QTEST_GUILESS_MAIN(FpcmdServiceTest)
#include "fpcmd_service_test.moc"
