// fpcmd as a shell sees it: arguments and standard input in, answer lines, messages and the
// exit status out, against a scripted printer on a pseudo-terminal.

#include "base/command_codes.h"
#include "link/open_failure.h"
#include "link/port_inventory.h"
#include "support/fpcmd_runner.h"
#include "support/frames.h"
#include "support/pty_peer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Each run takes its arguments, input and scripted replies from a test row or from the test
// method, and RunFpcmd packs them into one FpcmdCall, answers request n with reply n and returns
// what came back as an Outcome. The test methods then compare that Outcome with what they expect,
// so a run leaves nothing behind for the next one. The exit statuses expected here are 0 for
// success, 1 when the printer rejects a command or disappears, 2 for bad usage or a port that does
// not open, and 3 for lost output. invalidUtf8Argument alone starts the program itself, through a
// shell.
struct Outcome {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
    QList<QByteArray> requests;
    QString device; // the peer's device
};

// Runs fpcmd once against a fresh peer that gives `replies` in order ("%PORT%" in the arguments
// stands for the peer's device; the settings file maps Com3 to it as well). outputClosed: no one
// reads standard output, so writing to it fails.
Outcome RunFpcmd(const QStringList& args, const QByteArray& input, const QList<QByteArray>& replies,
                 bool hangUpAfterLast = false, bool outputClosed = false) {
    FpcmdCall call;
    call.args = args;
    call.input = input;
    // The placeholder also stands in the settings text because the device name is not known until
    // the peer runs. The row that passes "-p Com3" depends on this entry.
    call.settings = "[Ports]\nCom3=%PORT%\n";
    call.outputClosed = outputClosed;
    const PeerRun peer = RunFpcmdOnPeer(call, [&](const QByteArray&, int index) {
        // The index counts requests from 0, so with two replies the hang-up comes with the answer
        // to request 1. An empty list gives -1, which no request matches.
        const bool last = index == replies.size() - 1;
        // value() returns an empty array past the end of the list instead of failing, so a request
        // too many gets an empty reply and still shows up in the recorded requests.
        return PtyPeer::Reply{replies.value(index), hangUpAfterLast && last};
    });
    // The values must follow the field order of Outcome. Two neighbours, out and err, have the
    // same type, so swapping them would still compile.
    return {peer.run.exitCode, peer.run.out, peer.run.err, peer.requests, peer.device};
}

// Only the top bit of each byte is set, and that bit does not count in the flags: rows answered
// with this status expect flags 0x00000000.
const Status6 Plain = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};

} // namespace

class FpcmdCommandsTest : public QObject {
    Q_OBJECT

private slots:
    void runs_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QList<QByteArray>>("replies");
        QTest::addColumn<bool>("hangUp");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out");
        QTest::addColumn<QByteArray>("err");
        QTest::addColumn<QList<QByteArray>>("requests");

        // Spelled out in bytes rather than built by Frame::BuildRequest, so it also checks the
        // framing independently. 20 is the first sequence number and 4A is command 74; the four
        // digits "0093" are the sum 24 + 20 + 4A + 05 = 93 in hexadecimal.
        const QByteArray statusRequest = Hex("01 24 20 4A 05 30 30 39 33 03");

        // Bit 3 of the third status byte (0x88) becomes flag 0x400. It is a state and not an
        // error, so the exit status stays 0.
        QTest::newRow("one command")
            << QStringList{"-p", "%PORT%", "74"} << QByteArray()
            << QList<QByteArray>{AnswerFrame(0x20, Cmd::Status, "",
                                             {0x80, 0x80, 0x88, 0x80, 0x80, 0x80})}
            << false << 0
            << QByteArray("74: result 0, flags 0x00000400, status 80 80 88 80 80 80, answer \"\"\n")
            << QByteArray() << QList<QByteArray>{statusRequest};

        // The typed text reaches the printer in Windows-1251: Ж is C6 and \t becomes byte 09,
        // while the unknown escape \q stays as two characters. The answer goes the other way, C4
        // E0 coming out as four bytes of UTF-8.
        QTest::newRow("escapes, Cyrillic and a speed")
            << QStringList{"-p", "%PORT%", "-b", "57600", "33", QString::fromUtf8("Ж\\tx\\q")}
            << QByteArray() << QList<QByteArray>{AnswerFrame(0x20, 33, "\xC4\xE0", Plain)} << false
            << 0
            << QByteArray("33: result 0, flags 0x00000000, status 80 80 80 80 80 80, answer "
                          "\"\xD0\x94\xD0\xB0\"\n")
            << QByteArray() << QList<QByteArray>{Frame::BuildRequest(0x20, 33, "\xC6\x09x\\q")};

        // The empty line and the line of spaces send nothing and use up no sequence number, so the
        // three commands carry 0x20, 0x21 and 0x22. Both spaces inside "A  B" must survive. Status
        // byte 0x30 in the last place gives flags 0xC000, printed in decimal as 49152.
        QTest::newRow("batch in JSON, the sequence runs on")
            << QStringList{"-p", "%PORT%", "--json", "-"}
            << QByteArray("74\n\n33 A  B\\n\n  \n74\n")
            << QList<QByteArray>{AnswerFrame(0x20, Cmd::Status, "1"),
                                 AnswerFrame(0x21, 33, "\xCF\xF0\xE8\t\"q"),
                                 AnswerFrame(0x22, Cmd::Status, "", {0, 0, 0, 0, 0, 0x30})}
            << false << 0
            << QByteArray("{\"command\":74,\"result\":0,\"flags\":0,\"status\":[0,0,0,0,0,0],"
                          "\"answer\":\"1\"}\n"
                          "{\"command\":33,\"result\":0,\"flags\":0,\"status\":[0,0,0,0,0,0],"
                          "\"answer\":\"\xD0\x9F\xD1\x80\xD0\xB8\\t\\\"q\"}\n"
                          "{\"command\":74,\"result\":0,\"flags\":49152,\"status\":[0,0,0,0,0,48],"
                          "\"answer\":\"\"}\n")
            << QByteArray()
            << QList<QByteArray>{statusRequest, Frame::BuildRequest(0x21, 33, "A  B\n"),
                                 Frame::BuildRequest(0x22, Cmd::Status, "")};

        // Status 0x82 adds flag 0x2 to the open-receipt flag 0x400, giving 0x402. Flag 0x400 alone
        // passes in the first row, so it is 0x2 that ends the batch. The rejected command still
        // gets its answer line before the message.
        QTest::newRow("printer rejects the second; the third is not sent")
            << QStringList{"-p", "%PORT%", "-"} << QByteArray("74\n74\n74\n")
            << QList<QByteArray>{AnswerFrame(0x20, Cmd::Status, "", Plain),
                                 AnswerFrame(0x21, Cmd::Status, "",
                                             {0x82, 0x80, 0x88, 0x80, 0x80, 0x80})}
            << false << 1
            << QByteArray("74: result 0, flags 0x00000000, status 80 80 80 80 80 80, answer \"\"\n"
                          "74: result 0, flags 0x00000402, status 82 80 88 80 80 80, answer \"\"\n")
            << QByteArray("status bits of command 74 (status request): Invalid command, Fiscal  "
                          "receipt open\n")
            << QList<QByteArray>{statusRequest, Frame::BuildRequest(0x21, Cmd::Status, "")};

        // The peer sends seven bytes of the frame and hangs up. Nothing from the partial frame may
        // leak out: the answer is empty and the status all zero, although "123" was on its way.
        QTest::newRow("device vanishes in the middle of the answer")
            << QStringList{"-p", "%PORT%", "74"} << QByteArray()
            << QList<QByteArray>{AnswerFrame(0x20, Cmd::Status, "123", Plain).left(7)} << true << 1
            << QByteArray("74: result 1, flags 0x10000000, status 00 00 00 00 00 00, answer \"\"\n")
            << QByteArray("No printer response: %PORT% went away; the port was closed\n")
            << QList<QByteArray>{statusRequest};

        // Option parsing ends at the command code, so a negative quantity needs no quoting tricks.
        QTest::newRow("data after CODE that starts with '-' is data")
            << QStringList{"-p", "%PORT%", "58", "-1*1.000"} << QByteArray()
            << QList<QByteArray>{AnswerFrame(0x20, Cmd::SaleQuiet, "", Plain)} << false << 0
            << QByteArray("58: result 0, flags 0x00000000, status 80 80 80 80 80 80, answer \"\"\n")
            << QByteArray()
            << QList<QByteArray>{Frame::BuildRequest(0x20, Cmd::SaleQuiet, "-1*1.000")};

        // The separator is dropped and not sent: the expected frame is the same as in the row
        // before.
        QTest::newRow("'--' between CODE and DATA")
            << QStringList{"-p", "%PORT%", "58", "--", "-1*1.000"} << QByteArray()
            << QList<QByteArray>{AnswerFrame(0x20, Cmd::SaleQuiet, "", Plain)} << false << 0
            << QByteArray("58: result 0, flags 0x00000000, status 80 80 80 80 80 80, answer \"\"\n")
            << QByteArray()
            << QList<QByteArray>{Frame::BuildRequest(0x20, Cmd::SaleQuiet, "-1*1.000")};

        // 221 characters typed, 219 bytes after the escapes: the longest data text.
        const QByteArray longest = QByteArray(217, 'x') + "\t\t";
        QTest::newRow("219 bytes after the escapes; control bytes of the answer escaped")
            << QStringList{"-p", "%PORT%", "33", QString(217, 'x') + "\\t\\t"} << QByteArray()
            << QList<QByteArray>{AnswerFrame(0x20, 33, "a\tb\r\nc\x02\"\\", Plain)} << false << 0
            << QByteArray("33: result 0, flags 0x00000000, status 80 80 80 80 80 80, answer "
                          "\"a\\tb\\r\\nc\\u0002\\\"\\\\\"\n")
            << QByteArray() << QList<QByteArray>{Frame::BuildRequest(0x20, 33, longest)};

        // Windows-1251 assigns no character to 0x98, so the output holds U+FFFD, which is EF BF BD
        // in UTF-8.
        QTest::newRow("undefined byte 0x98 shown visibly")
            << QStringList{"-p", "%PORT%", "74"} << QByteArray()
            << QList<QByteArray>{AnswerFrame(0x20, Cmd::Status, "a\x98", Plain)} << false << 0
            << QByteArray("74: result 0, flags 0x00000000, status 80 80 80 80 80 80, answer "
                          "\"a\xEF\xBF\xBD\"\n")
            << QByteArray() << QList<QByteArray>{statusRequest};

        QTest::newRow("NUL byte in a batch line stops it")
            << QStringList{"-p", "%PORT%", "-"} << QByteArray("74\n33 a\0b\n74\n", 12)
            << QList<QByteArray>{AnswerFrame(0x20, Cmd::Status, "", Plain)} << false << 2
            << QByteArray("74: result 0, flags 0x00000000, status 80 80 80 80 80 80, answer \"\"\n")
            << QByteArray("fpcmd: line 2: the line holds a NUL byte\nTry 'fpcmd --help'.\n")
            << QList<QByteArray>{statusRequest};

        QTest::newRow("port entry from the settings file")
            << QStringList{"-p", "Com3", "74"} << QByteArray()
            << QList<QByteArray>{AnswerFrame(0x20, Cmd::Status, "", Plain)} << false << 0
            << QByteArray("74: result 0, flags 0x00000000, status 80 80 80 80 80 80, answer \"\"\n")
            << QByteArray() << QList<QByteArray>{statusRequest};

        // The end of the message depends on the serial ports of the machine running the test, so
        // runs() fills in %NO-DEVICE% later.
        QTest::newRow("port cannot be opened")
            << QStringList{"-p", "/nonexistent/ttyFP", "74"} << QByteArray() << QList<QByteArray>{}
            << false << 2 << QByteArray()
            << QByteArray("Can't open serial port: /nonexistent/ttyFP: %NO-DEVICE%\n")
            << QList<QByteArray>{};

        QTest::newRow("bad code in a batch stops it")
            << QStringList{"-p", "%PORT%", "-"} << QByteArray("74\n999\n74\n")
            << QList<QByteArray>{AnswerFrame(0x20, Cmd::Status, "", Plain)} << false << 2
            << QByteArray("74: result 0, flags 0x00000000, status 80 80 80 80 80 80, answer \"\"\n")
            << QByteArray("fpcmd: line 2: command code must be a number from 32 to 135: '999'\n"
                          "Try 'fpcmd --help'.\n")
            << QList<QByteArray>{statusRequest};
    }
    void runs() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QList<QByteArray>, replies);
        QFETCH(bool, hangUp);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        QFETCH(QList<QByteArray>, requests);
        const Outcome outcome = RunFpcmd(args, input, replies, hangUp);
        // A missing device is told with the serial ports of this machine.
        const QByteArray noDevice =
            ExplainOpenFault(OpenFault::NoDevice, QStringLiteral("No such file or directory"),
                             DevicePaths(SystemPortInventory().Ports()))
                .toUtf8();
        // QCOMPARE leaves the method at the first mismatch, so comparing the messages first lets a
        // failed run show what fpcmd itself said. replace() edits in place, hence the copy of err.
        QCOMPARE(outcome.err, QByteArray(err)
                                  .replace("%PORT%", outcome.device.toUtf8())
                                  .replace("%NO-DEVICE%", noDevice));
        QCOMPARE(outcome.out, out);
        QCOMPARE(outcome.exitCode, exitCode);
        // Comparing whole frames in order also catches a command sent after the point where the
        // run should have stopped.
        QCOMPARE(outcome.requests, requests);
    }

    // Usage errors: exit status 2, nothing sent, a message naming fpcmd.
    void usageErrors_data() {
        QTest::addColumn<QStringList>("args");
        // 31 and 136 lie just outside the accepted range of 32 to 135.
        QTest::newRow("code 31") << QStringList{"-p", "%PORT%", "31"};
        QTest::newRow("code 136") << QStringList{"-p", "%PORT%", "136"};
        QTest::newRow("code not a number") << QStringList{"-p", "%PORT%", "abc"};
        // 0x4A is 74, a valid code, so it is the notation alone that is refused.
        QTest::newRow("code in hexadecimal") << QStringList{"-p", "%PORT%", "0x4A"};
        QTest::newRow("unknown speed") << QStringList{"-p", "%PORT%", "-b", "1200", "74"};
        QTest::newRow("unknown option") << QStringList{"-p", "%PORT%", "-x", "74"};
        QTest::newRow("option without value") << QStringList{"-p", "%PORT%", "-b"};
        QTest::newRow("no command") << QStringList{"-p", "%PORT%"};
        QTest::newRow("too many arguments") << QStringList{"-p", "%PORT%", "33", "a", "b"};
        QTest::newRow("no Windows-1251 form")
            << QStringList{"-p", "%PORT%", "33", QString::fromUtf8("a中")};
        // One byte over the limit of 219, which runs_data() covers from the accepted side.
        QTest::newRow("data 220 bytes long")
            << QStringList{"-p", "%PORT%", "33", QString(220, 'x')};
        // After 74 the word --json is data, which makes "x" a second data text, and a command
        // takes only one.
        QTest::newRow("options after CODE are data: too many")
            << QStringList{"-p", "%PORT%", "74", "--json", "x"};
    }
    void usageErrors() {
        QFETCH(QStringList, args);
        // A good reply is ready although no request is expected, so a wrongly accepted command
        // would finish normally and fail the checks below.
        const Outcome outcome = RunFpcmd(args, {}, {AnswerFrame(0x20, Cmd::Status, "", Plain)});
        QCOMPARE(outcome.exitCode, 2);
        QVERIFY2(outcome.err.startsWith("fpcmd: "), outcome.err.constData());
        QVERIFY(outcome.out.isEmpty());
        QVERIFY(outcome.requests.isEmpty());
    }

    // Output that cannot be written is a failure the caller must learn of: a message, exit
    // status 3, and no further command sent.
    void lostOutput_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("input");
        // A count here, unlike the list of frames in runs_data().
        QTest::addColumn<int>("requests");
        QTest::newRow("one command") << QStringList{"-p", "%PORT%", "74"} << QByteArray() << 1;
        // The first command has been sent by the time its answer line fails to be written. A
        // second reply is scripted, so a batch that ran on would give 2.
        QTest::newRow("batch stops")
            << QStringList{"-p", "%PORT%", "-"} << QByteArray("74\n74\n") << 1;
        // Help needs no printer, yet losing its text counts as a failure just the same.
        QTest::newRow("help") << QStringList{"--help"} << QByteArray() << 0;
    }
    void lostOutput() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(int, requests);
        const Outcome outcome = RunFpcmd(
            args, input,
            {AnswerFrame(0x20, Cmd::Status, "", Plain), AnswerFrame(0x21, Cmd::Status, "", Plain)},
            false, true);
        QCOMPARE(outcome.exitCode, 3);
        // Only the start is compared, because the system's reason follows it.
        QVERIFY2(outcome.err.startsWith("fpcmd: cannot write to standard output: "),
                 outcome.err.constData());
        QCOMPARE(outcome.requests.size(), requests);
    }

    // A data text that is not UTF-8 is named as such (it has no Windows-1251 form either).
    void invalidUtf8Argument() {
        PtyPeer peer([](const QByteArray&, int) { return PtyPeer::Reply{}; });
        QVERIFY(peer.Start());
        // In the script $0 is the program and $1 the peer's device, and printf turns octal 377
        // into the byte. exec replaces the shell with fpcmd, so the exit status read below is
        // fpcmd's own.
        QProcess process;
        // The shell passes the raw byte 0xFF, which a QString argument could not carry.
        process.start("/bin/sh", {"-c", "exec \"$0\" -p \"$1\" 33 \"$(printf 'a\\377b')\"",
                                  FPCMD_PATH, peer.SlavePath()});
        QVERIFY(process.waitForFinished(30000));
        QCOMPARE(process.exitCode(), 2);
        // The count starts after the program name: -p, the device, 33, then the text as number 4.
        QCOMPARE(process.readAllStandardError(),
                 QByteArray("fpcmd: argument 4 is not valid UTF-8 text\nTry 'fpcmd --help'.\n"));
        QVERIFY(peer.Requests().isEmpty());
    }

    // Works without a port or a command, and the text goes to standard output.
    void help() {
        const Outcome outcome = RunFpcmd({"--help"}, {}, {});
        QCOMPARE(outcome.exitCode, 0);
        QVERIFY(outcome.out.startsWith("Usage: fpcmd [-p PORT] [-b BAUD] [--json] CODE [DATA]\n"));
    }
};

// Runs the tests under QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a source file.
QTEST_GUILESS_MAIN(FpcmdCommandsTest)

#include "fpcmd_commands_test.moc"
