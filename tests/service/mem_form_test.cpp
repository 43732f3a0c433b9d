// The memory dump window against the virtual printer in the same process.

#include "support/answer_override.h"

#include "base/command_codes.h"
#include "service/mem_form.h"
#include "support/sim_window_link.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace {

// One window wired to a simulated printer. Tests call the button handlers directly, then judge the
// outcome by the form's widgets, the requests recorded in channel, the entries in prompts.log and
// the counters in hooks. To act in the middle of a read they set hooks.onProcessEvents, which runs
// while ReadBtClick is still on the stack.
struct Fixture : SimWindowLink {
    // link, run and prompts are base class members, so they exist before the form is built and
    // outlive it.
    TMemForm form{link, run, prompts};
    QTemporaryDir dir;

    // The seed is fixed, so each run gets the same images and a failure can be repeated.
    Fixture() : SimWindowLink(QStringLiteral("115200")) {
        // Images with every byte value, so the saved file shows any byte out of place.
        QRandomGenerator random(7);
        QByteArray fm(SimEngine::FiscalMemorySize, '\0');
        QByteArray code(SimEngine::CodeMemorySize, '\0');
        for (QByteArray* image : {&fm, &code})
            for (char& c : *image)
                c = char(random.bounded(256));
        engine.SetFiscalMemory(fm);
        engine.SetCodeMemory(code);
    }

    // Prepares and shows the window as the menu does, without its modal loop.
    void Show(DumpSource source) {
        form.Prepare(source);
        form.show();
    }
    // The empty check matters because last() must not be called on an empty list, and a hook may
    // ask before the first request has gone out.
    QByteArray LastRequest() const {
        return channel.Requests().isEmpty() ? QByteArray() : channel.Requests().last().data;
    }
    // Splitting an empty string gives one empty element, so without the check an empty window
    // would count as one line.
    QStringList Lines() const {
        const QString text = form.FlashData->toPlainText();
        return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
    }
    // Read, Cancel, Save enabled: "RCS" with '-' for a disabled one.
    QString Buttons() const {
        // The first operand is wrapped in QString so that + joins strings; two plain literals
        // could not be added.
        return QString(form.ReadBt->isEnabled() ? "R" : "-") +
               (form.CancelBt->isEnabled() ? "C" : "-") + (form.SaveBt->isEnabled() ? "S" : "-");
    }
    // Saves through the window; the file's bytes, or a null array when none was written.
    QByteArray Save(const QString& name = QStringLiteral("dump.bin")) {
        // The name is queued before the click because SaveBtClick takes its answer from prompts.
        // If the file exists already, the test must also queue a yes/no answer.
        const QString path = dir.filePath(name);
        prompts.saveNames << path;
        form.SaveBtClick();
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return QByteArray();
        const QByteArray bytes = file.readAll();
        // readAll may give a null array for an empty file. Turning it into an empty non-null one
        // keeps null for "no file", which failedBlock relies on when its first block is rejected.
        return bytes.isNull() ? QByteArray("") : bytes;
    }
    QByteArray Image(DumpSource source) const {
        return source == DumpSource::FiscalMemory ? engine.FiscalMemory() : engine.CodeMemory();
    }
};

} // namespace

class MemFormTest : public QObject {
    Q_OBJECT
private slots:
    void completeRead_data() {
        QTest::addColumn<DumpSource>("source");
        QTest::addColumn<int>("command");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<QByteArray>("lastRequest");
        QTest::addColumn<QString>("caption");
        // 5120 blocks of 64 bytes are 327680 = 0x50000 bytes, so the last block starts at 0x50000
        // - 0x40 = 0x4FFC0.
        QTest::newRow("fiscal memory") << DumpSource::FiscalMemory << 116 << 5120
                                       << QByteArray("4FFC0,64") << "Read Fiscal Memory";
        // 2048 blocks of 64 bytes are 131072 = 0x20000 bytes, so the last block starts at 0x1FFC0.
        QTest::newRow("code memory")
            << DumpSource::CodeMemory << 132 << 2048 << QByteArray("1FFC0,64") << "Read Firmware";
    }
    void completeRead() {
        QFETCH(DumpSource, source);
        QFETCH(int, command);
        QFETCH(int, blocks);
        QFETCH(QByteArray, lastRequest);
        QFETCH(QString, caption);
        Fixture fx;
        fx.Show(source);
        QCOMPARE(fx.form.windowTitle(), caption);
        QCOMPARE(fx.Buttons(), QString("R--"));
        fx.form.ReadBtClick();

        const QVector<SimFrame> requests = fx.channel.Requests();
        // Two status requests come before the blocks, so block n is request n + 2. Index 3 below
        // is therefore block 1, at address 64 = 0x40.
        QCOMPARE(requests.at(0).command, int(Cmd::Status));
        QCOMPARE(requests.at(1).command, int(Cmd::Status));
        QCOMPARE(RequestsOf(fx.channel, command).size(), blocks);
        QCOMPARE(requests.size(), blocks + 2);
        QCOMPARE(requests.at(3).data, QByteArray("00040,64"));
        QCOMPARE(requests.last().data, lastRequest);

        const QStringList lines = fx.Lines();
        // A block of 64 bytes fills four lines of 16. For fiscal memory that makes 20480 lines,
        // the last one at 16 * 20479 = 0x4FFF0.
        QCOMPARE(lines.size(), 4 * blocks);
        const QByteArray image = fx.Image(source);
        const int last = 4 * blocks - 1;
        const QByteArray lastBytes = image.right(16);
        QCOMPARE(lines.at(last), FormatDumpLine(quint32(16 * last), lastBytes.toHex().toUpper(),
                                                reinterpret_cast<const quint8*>(lastBytes.data())));
        // The bar ends at 255 for both sources, whatever their number of blocks.
        QCOMPARE(fx.form.PrgBar->value(), 255);
        QCOMPARE(fx.Buttons(), QString("R-S"));
        QCOMPARE(fx.form.DumpLength, quint32(image.size()));
        QCOMPARE(fx.Save(), image);
        // The single entry is the save dialog opened by Save above, so the read itself showed no
        // message, and a new file raised no overwrite question.
        QVERIFY(fx.hooks.errors.isEmpty() && fx.prompts.log.size() == 1);
    }

    // Cancel pressed while block 9 is under way: that block is still stored, no further one.
    void cancelDuringBlock9() {
        Fixture fx;
        fx.Show(DumpSource::FiscalMemory);
        // 0x240 is 576 = 9 * 64, the start of block 9. The hook can run several times while that
        // request is the latest, and the isEnabled check stops it from pressing a button that is
        // already off.
        fx.hooks.onProcessEvents = [&] {
            if (fx.LastRequest() == "00240,64" && fx.form.CancelBt->isEnabled())
                fx.form.CancelBt->click();
        };
        fx.form.ReadBtClick();
        // Blocks 0 to 9 make 10 requests, 40 lines and 640 bytes. The last line starts at 39 * 16
        // = 624 = 0x270.
        QCOMPARE(RequestsOf(fx.channel, Cmd::ReadFiscalMemory).size(), 10);
        QCOMPARE(fx.Lines().size(), 40);
        QCOMPARE(fx.Lines().last().left(5), QString("00270"));
        QCOMPARE(fx.Buttons(), QString("R-S"));
        QCOMPARE(fx.Save(), fx.engine.FiscalMemory().left(640));
    }

    // The printer falls silent at block 9 and Cancel is pressed while the window waits: the
    // wait ends within its grace, with no retry and no message; the blocks before stay saveable.
    void cancelOnSilentPrinter() {
        Fixture fx;
        fx.Show(DumpSource::FiscalMemory);
        // Keep passes the simulator's own answer through, so the status requests and blocks 0 to 8
        // work as usual and only block 9 gets no reply.
        OverrideAnswers(fx.engine, fx.channel, [](const SimFrame& request, SimAnswer&) {
            return request.data == "00240,64" ? Reply::Silence : Reply::Keep;
        });
        // Stays -1 if the hook never pressed Cancel. That is checked first, because the elapsed
        // time below means nothing without a press.
        qint64 clickedMs = -1;
        fx.hooks.onProcessEvents = [&] {
            if (fx.LastRequest() == "00240,64" && fx.form.CancelBt->isEnabled()) {
                clickedMs = fx.clock.NowMs();
                fx.form.CancelBt->click();
            }
        };
        fx.form.ReadBtClick();
        QVERIFY(clickedMs >= 0);
        // Both times come from the fixture's clock, the one the wait is measured against here.
        QVERIFY(fx.clock.NowMs() - clickedMs <= PrinterLink::EndWaitGraceMs);
        // Nine answered blocks and one unanswered request; a retry of block 9 would make it 11.
        QCOMPARE(RequestsOf(fx.channel, Cmd::ReadFiscalMemory).size(), 10);
        QVERIFY(fx.hooks.errors.isEmpty());
        QCOMPARE(fx.Buttons(), QString("R-S"));
        // Block 9 never arrived, so only blocks 0 to 8 are saved, 576 bytes. In cancelDuringBlock9
        // the answer did come and block 9 counts too.
        QCOMPARE(fx.Save(), fx.engine.FiscalMemory().left(9 * 64));
    }

    // A device is written in place (a private node with the numbers of the memory device that
    // takes everything): the node stays.
    void saveToDevice() {
        Fixture fx;
        fx.Show(DumpSource::CodeMemory);
        fx.form.ReadBtClick();
        const QString node = fx.dir.filePath("node");
        // Making a character device needs privileges that an ordinary user lacks, so the test is
        // skipped there instead of failing.
        if (::mknod(QFile::encodeName(node).constData(), S_IFCHR | 0600, makedev(1, 3)) != 0)
            QSKIP("cannot make a device node here");
        fx.prompts.saveNames << node;
        // The node already exists, so the window asks before overwriting and needs a Yes to go on.
        fx.prompts.yesNoAnswers << true;
        fx.form.SaveBtClick();
        QCOMPARE(fx.prompts.log.size(), 2); // the save dialog and the overwrite question
        struct stat info {};
        // Writing a temporary file and renaming it over the path would leave a regular file here;
        // the node must still be a character device.
        QCOMPARE(::stat(QFile::encodeName(node).constData(), &info), 0);
        QVERIFY(S_ISCHR(info.st_mode));
    }

    // Closing the window during a read stops it as Cancel does.
    void closingStopsTheRead() {
        Fixture fx;
        fx.Show(DumpSource::CodeMemory);
        // 0x100 is 256 = 4 * 64, so the window closes while block 4 is under way. The isVisible
        // check keeps later runs of the hook from closing it again.
        fx.hooks.onProcessEvents = [&] {
            if (fx.LastRequest() == "00100,64" && fx.form.isVisible())
                fx.form.close();
        };
        fx.form.ReadBtClick();
        QVERIFY(!fx.form.isVisible());
        // Blocks 0 to 4 were asked for and all are stored, 5 * 64 = 320 bytes: the block under way
        // is kept, as with Cancel.
        QCOMPARE(RequestsOf(fx.channel, Cmd::ReadCodeMemory).size(), 5);
        QCOMPARE(fx.form.DumpLength, quint32(320));
    }

    // A block the printer rejects ends the read; the blocks before it are kept and saveable.
    void failedBlock_data() {
        QTest::addColumn<int>("block");
        QTest::addColumn<int>("lines");
        // With block 0 rejected nothing has been read, yet Save is still enabled and writes an
        // empty file.
        QTest::newRow("first block") << 0 << 0;
        QTest::newRow("block 7") << 7 << 28;
    }
    void failedBlock() {
        QFETCH(int, block);
        QFETCH(int, lines);
        Fixture fx;
        // Built with the window's own request formatter, so the comparison below matches exactly
        // one block. Block 7 starts at 448 = 0x1C0.
        const QByteArray failing = DumpRequestText(quint32(block * 64));
        OverrideAnswers(fx.engine, fx.channel, [&](const SimFrame& request, SimAnswer& answer) {
            if (request.data != failing)
                return Reply::Keep;
            // Only a status bit is added to the simulator's answer. The refusal has to be noticed
            // from the status, and it is shown through the status dialog counted below, not as an
            // "Error" prompt.
            answer.status[0] |= 0x02; // invalid command
            return Reply::Replace;
        });
        fx.Show(DumpSource::FiscalMemory);
        fx.form.ReadBtClick();
        QCOMPARE(fx.hooks.statusDialogs, 1);
        // Blocks 0 to the failing one were requested once each, so the rejected block was not
        // retried and none followed it.
        QCOMPARE(RequestsOf(fx.channel, Cmd::ReadFiscalMemory).size(), block + 1);
        QCOMPARE(fx.Lines().size(), lines);
        QCOMPARE(fx.Buttons(), QString("R-S"));
        const QByteArray saved = fx.Save();
        // Checked on its own because a null and an empty QByteArray compare equal, so the next
        // line alone would pass for the first block even if no file had been written.
        QVERIFY(!saved.isNull());
        QCOMPARE(saved, fx.engine.FiscalMemory().left(block * 64));
        QVERIFY(!fx.prompts.log.join('\n').contains("Error"));
    }

    // An answer that is not 128 hex digits: nothing of it is stored, the read stops there and
    // says where.
    void badAnswerAtBlock3_data() {
        QTest::addColumn<QByteArray>("data");
        QTest::newRow("126 digits") << QByteArray(126, 'A');
        // The length is right, 64 + 1 + 63 = 128, and the first half is valid hex. The data must
        // be checked as a whole before any of it is stored, or half a block would be left behind.
        QTest::newRow("a character that is not a hex digit")
            << QByteArray(64, 'A') + 'x' + QByteArray(63, 'A');
        QTest::newRow("empty") << QByteArray();
    }
    void badAnswerAtBlock3() {
        QFETCH(QByteArray, data);
        Fixture fx;
        OverrideAnswers(fx.engine, fx.channel, [&](const SimFrame& request, SimAnswer& answer) {
            // 0xC0 is 192 = 3 * 64. Blocks 0 to 2 are kept, which gives the 12 lines and 192 bytes
            // expected below, and block 3 is the fourth and last request.
            if (request.data != "000C0,64")
                return Reply::Keep;
            // The status is left as the simulator set it, so the read can stop only because of the
            // data.
            answer.data = data;
            return Reply::Replace;
        });
        fx.Show(DumpSource::FiscalMemory);
        fx.form.ReadBtClick();
        QCOMPARE(RequestsOf(fx.channel, Cmd::ReadFiscalMemory).size(), 4);
        QCOMPARE(fx.Lines().size(), 12);
        QCOMPARE(fx.form.DumpLength, quint32(192));
        QCOMPARE(fx.prompts.log.size(), 1);
        QVERIFY(fx.prompts.log.first().startsWith("Error: "));
        QVERIFY(fx.prompts.log.first().contains("000C0"));
        QCOMPARE(fx.Buttons(), QString("R-S"));
        QCOMPARE(fx.Save(), fx.engine.FiscalMemory().left(192));
    }

    // A failed status check: no block asked for, all three buttons off until shown again.
    void statusCheckFails_data() {
        QTest::addColumn<int>("failing");
        QTest::newRow("first status request") << 0;
        QTest::newRow("second status request") << 1;
    }
    void statusCheckFails() {
        QFETCH(int, failing);
        Fixture fx;
        int statusRequests = 0;
        OverrideAnswers(fx.engine, fx.channel, [&](const SimFrame& request, SimAnswer& answer) {
            // The counter moves only for status requests, since || skips its right side for
            // others. The old value is compared, so 0 picks the first request and 1 the second.
            if (request.command != Cmd::Status || statusRequests++ != failing)
                return Reply::Keep;
            answer.status[0] |= 0x01; // syntax error
            return Reply::Replace;
        });
        fx.Show(DumpSource::FiscalMemory);
        // Text left from before must be gone even when the read fails before its first block.
        fx.form.FlashData->setPlainText("stale");
        fx.form.ReadBtClick();
        QCOMPARE(fx.channel.Requests().size(), failing + 1);
        QCOMPARE(fx.Buttons(), QString("---"));
        QVERIFY(fx.Lines().isEmpty());
        fx.form.hide();
        // Showing the window again resets the buttons, which is the way out of the state with all
        // three off.
        fx.form.show();
        QCOMPARE(fx.Buttons(), QString("R--"));
    }

    void save_data() {
        QTest::addColumn<QByteArray>("old"); // null: no file there
        // Answers queued for the overwrite question. The new file row queues none because the
        // question is not asked there.
        QTest::addColumn<QVector<bool>>("answers");
        QTest::addColumn<bool>("written");
        QTest::newRow("new file") << QByteArray() << QVector<bool>{} << true;
        QTest::newRow("over a longer file, Yes")
            << QByteArray(100000, 'x') << QVector<bool>{true} << true;
        QTest::newRow("No leaves the old file")
            << QByteArray(100000, 'x') << QVector<bool>{false} << false;
    }
    void save() {
        QFETCH(QByteArray, old);
        QFETCH(QVector<bool>, answers);
        QFETCH(bool, written);
        Fixture fx;
        fx.Show(DumpSource::FiscalMemory);
        // 0x300 is 768 = 12 * 64, so the read stops with blocks 0 to 12 stored, 832 bytes. That is
        // far shorter than the old file of 100000 bytes, so a leftover tail after overwriting
        // would show.
        fx.hooks.onProcessEvents = [&] {
            if (fx.LastRequest() == "00300,64" && fx.form.CancelBt->isEnabled())
                fx.form.CancelBt->click();
        };
        fx.form.ReadBtClick();
        if (!old.isNull()) {
            QFile file(fx.dir.filePath("dump.bin"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(old);
        }
        fx.prompts.yesNoAnswers = answers;
        const QByteArray saved = fx.Save();
        // After a No, Save reads back the untouched old file, so the same comparison covers both
        // outcomes.
        QCOMPARE(saved, written ? fx.engine.FiscalMemory().left(13 * 64) : old);
        QCOMPARE(fx.prompts.log.size(), old.isNull() ? 1 : 2);
        QCOMPARE(fx.prompts.log.first(), QString("Save: Binary files (*.bin);;All files (*)"));
        if (!old.isNull())
            QCOMPARE(fx.prompts.log.at(1), QString("AskYesNo: Warning: File exists. Overwrite?"));
        QCOMPARE(fx.prompts.lastDialog.objectName, QString("SaveDlg"));
        QCOMPARE(fx.prompts.lastDialog.caption, QString("Save Fiscal Printer Data"));
        QCOMPARE(fx.prompts.lastDialog.defaultSuffix, QString("BIN"));
    }

    // A file that cannot be written: "Error" naming it; nothing else changes.
    void saveFails() {
        Fixture fx;
        fx.Show(DumpSource::CodeMemory);
        fx.form.ReadBtClick();
        // The folder "missing" is never created, so opening the file fails. The file does not
        // exist either, so no overwrite question comes between the dialog and the error.
        const QString path = fx.dir.filePath("missing/dump.bin");
        fx.prompts.saveNames << path;
        fx.form.SaveBtClick();
        QCOMPARE(fx.prompts.log.size(), 2);
        QVERIFY(fx.prompts.log.at(1).startsWith("Error: Can't open output file ("));
        QVERIFY(fx.prompts.log.at(1).contains(path));
        QVERIFY(!QFile::exists(path));
        // A cancelled dialog does nothing at all.
        fx.form.SaveBtClick();
        // The one new entry is the dialog itself; no error or question follows it.
        QCOMPARE(fx.prompts.log.size(), 3);
    }

    // The menu's way in: caption and buffer for one showing, refused while another action runs.
    void openForOneShowing() {
        Fixture fx;
        int seenSize = -1;
        QString seenCaption;
        // Open does not return until the window closes, so the look inside is queued beforehand.
        // The timer fires in the window's modal loop, notes the state and ends the loop with
        // reject.
        QTimer::singleShot(0, &fx.form, [&] {
            seenSize = int(fx.form.DumpBuffer.size());
            seenCaption = fx.form.windowTitle();
            fx.form.reject();
        });
        fx.form.Open(DumpSource::CodeMemory);
        QCOMPARE(seenSize, SimEngine::CodeMemorySize);
        QCOMPARE(seenCaption, QString("Read Firmware"));
        // The buffer is released when the showing ends, so data from one source cannot turn up in
        // the next.
        QVERIFY(fx.form.DumpBuffer.isEmpty());

        // The guard marks run as busy until the end of the test. Open then only beeps, without
        // showing the window or filling the buffer.
        ActionGuard other(fx.run);
        fx.form.Open(DumpSource::FiscalMemory);
        QCOMPARE(fx.prompts.log, QStringList{"Beep"});
        QVERIFY(!fx.form.isVisible() && fx.form.DumpBuffer.isEmpty());
    }

    // Read is an action: refused while another holds the printer.
    void readWaitsForOtherAction() {
        Fixture fx;
        fx.Show(DumpSource::FiscalMemory);
        // Taken after Show, so the window is already up and it is Read itself that has to refuse.
        // The buttons stay as they were when it was shown.
        ActionGuard other(fx.run);
        fx.form.ReadBtClick();
        QVERIFY(fx.channel.Requests().isEmpty());
        QCOMPARE(fx.prompts.log, QStringList{"Beep"});
        QCOMPARE(fx.Buttons(), QString("R--"));
    }
};

// The form is a real widget, so the test needs the application object with GUI support that this
// macro creates.
QTEST_MAIN(MemFormTest)
#include "mem_form_test.moc"
