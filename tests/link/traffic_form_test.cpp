#include "base/command_codes.h"
#include "link/traffic_form.h"
#include "support/scripted_prompts.h"
#include "support/sim_link.h"

#include <QApplication>
#include <QBrush>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

class TrafficFormTest : public QObject {
    Q_OBJECT
private slots:
    // A receipt's opening with one garbled answer: a line per frame, the failed one red, the
    // filter, the hex view with the password masked, and Save.
    void framesOfAReceipt() {
        SimLink s;
        ScriptedPrompts prompts;
        TTrafficForm form(s.link, prompts);
        QCOMPARE(form.objectName(), QStringLiteral("Traffic"));
        QCOMPARE(form.windowTitle(), QStringLiteral("Traffic"));
        form.show();
        QVERIFY(!form.isModal());
        s.link.ExecuteCommand(Cmd::Status, QByteArray());
        s.engine.AddFault(SimFaultKind::BadBcc, 1);
        s.link.ExecuteCommand(Cmd::OpenReceipt, "1,4927,123,I");
        s.link.ExecuteCommand(Cmd::TransactionState, QByteArray());
        QCOMPARE(form.Model().rowCount(), 0); // the view catches up on its timer
        form.Poll();
        QCOMPARE(form.Model().rowCount(), 8);
        for (int row = 0; row < 8; ++row) {
            const QVariant color = form.Model().data(
                form.Model().index(row, TrafficModel::OutcomeCol), Qt::ForegroundRole);
            QCOMPARE(color.isValid(), row == 3);
        }
        QCOMPARE(form.CountLbl->text(), QStringLiteral("Frames: 8 shown, 8 held"));

        // The filter offers the commands seen, in the order of their codes.
        QCOMPARE(form.CmdFilter->count(), 4);
        QCOMPARE(form.CmdFilter->itemText(1), QStringLiteral("48 open a fiscal receipt"));
        QCOMPARE(form.CmdFilter->itemText(3), QStringLiteral("76 state of the fiscal transaction"));
        form.CmdFilter->setCurrentIndex(1);
        const QStringList shown = form.ShownLines();
        QCOMPARE(shown.size(), 4);
        for (const QString& line : shown) {
            QVERIFY(line.contains(QLatin1String("48 open a fiscal receipt")));
            QVERIFY(!line.contains(QLatin1String("4927")));
        }
        QVERIFY(shown[0].contains(QLatin1String("\"1,****,123,I\"")));
        QVERIFY(shown[1].endsWith(QLatin1String("FAILED: bad block check")));
        QVERIFY(shown[2].endsWith(QLatin1String("retry 2")));

        form.FrameList->setCurrentIndex(form.FrameList->model()->index(0, 0));
        const QStringList hex = form.HexView->toPlainText().split('\n');
        QCOMPARE(hex.size(), 4); // the line, a blank, two lines of hex
        QVERIFY(hex[2].startsWith(QLatin1String("0000  01 30 21 30 31 2C ** ** ** ** 2C 31")));
        QVERIFY(!form.HexView->toPlainText().contains(QLatin1String("4927")));

        // Save writes the lines shown; an existing file is kept unless the user agrees.
        QTemporaryDir dir;
        const QString path = dir.filePath("trace.txt");
        prompts.saveNames << path;
        form.SaveBtClick();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), (shown.join("\r\n") + "\r\n").toLatin1());
        file.close();
        form.CmdFilter->setCurrentIndex(0);
        prompts.saveNames << path;
        form.SaveBtClick();
        QVERIFY(prompts.log.contains("AskYesNo: Warning: File exists. Overwrite?"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll().count("\r\n"), 4);
        file.close();

        prompts.saveNames << dir.filePath("missing/trace.txt");
        form.SaveBtClick();
        QVERIFY(prompts.log.last().startsWith("Error: The traffic could not be saved ("));
    }

    // Nothing is recorded before the window is first shown; after it is gone, nobody listens.
    // The copy of a doubled answer, passed over by the next command, in a colour of its own.
    void staleAnswerInItsOwnColour() {
        SimLink s;
        ScriptedPrompts prompts;
        TTrafficForm form(s.link, prompts);
        form.show();
        s.engine.AddFault(SimFaultKind::Duplicate, 1);
        s.link.ExecuteCommand(Cmd::Status, QByteArray());
        s.link.ExecuteCommand(Cmd::Status, QByteArray());
        form.Poll();
        QCOMPARE(form.Model().rowCount(), 5);
        QVERIFY(form.ShownLines()[3].endsWith(QLatin1String("stale answer of 0x20, passed over")));
        for (int row = 0; row < 5; ++row) {
            const QVariant color = form.Model().data(
                form.Model().index(row, TrafficModel::OutcomeCol), Qt::ForegroundRole);
            QCOMPARE(color.isValid(), row == 3);
        }
        const QColor stale =
            form.Model()
                .data(form.Model().index(3, TrafficModel::TimeCol), Qt::ForegroundRole)
                .value<QBrush>()
                .color();
        QVERIFY(stale != QColor(Qt::red));
    }

    void recordsFromTheFirstShowing() {
        SimLink s;
        ScriptedPrompts prompts;
        {
            TTrafficForm form(s.link, prompts);
            s.link.ExecuteCommand(Cmd::Status, QByteArray());
            QCOMPARE(s.link.TraceListener(), nullptr);
            form.show();
            form.hide();
            s.link.ExecuteCommand(Cmd::VatRates, QByteArray());
            form.Poll();
            QCOMPARE(form.Model().rowCount(), 2);
            QVERIFY(form.Model().Line(0).commandText.startsWith(QLatin1String("97 ")));
            form.ClearBtClick();
            QCOMPARE(form.Model().rowCount(), 0);
            QCOMPARE(form.Recorder().Size(), 0);
        }
        QCOMPARE(s.link.TraceListener(), nullptr);
    }

    // The list keeps at most its limit of rows, the newest.
    void modelBound() {
        TrafficModel model(10);
        QVector<TraceEntry> batch(7);
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < batch.size(); ++i)
                batch[i].command = 32 + round * 7 + i;
            model.Append(batch);
            QVERIFY(model.rowCount() <= 10);
        }
        QCOMPARE(model.Entry(model.rowCount() - 1).command, 32 + 27);
        model.Append(QVector<TraceEntry>(25));
        QCOMPARE(model.rowCount(), 10);
    }
};

QTEST_MAIN(TrafficFormTest)
#include "traffic_form_test.moc"
