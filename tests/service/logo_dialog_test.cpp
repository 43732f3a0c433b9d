// The graphics logo dialog against the virtual printer in the same process.

#include "support/answer_override.h"

#include "base/command_codes.h"
#include "service/logo_dialog.h"
#include "service/logo_rows.h"
#include "support/sim_window_link.h"

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A picture of w × h pixels with a diagonal pattern of white pixels.
QImage Pattern(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x + y) % 5 < 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

struct Fixture : SimWindowLink {
    TLogoDlg dialog{link, run, prompts};
    QTemporaryDir dir;

    Fixture() : SimWindowLink(QStringLiteral("115200")) { dialog.show(); }
    // Saves the picture as a BMP and lets the picture dialog choose it.
    QString Choose(const QImage& picture) {
        const QString path = dir.filePath("logo.bmp");
        picture.save(path, "BMP");
        prompts.pictureNames << path;
        return path;
    }
    // The row texts sent, each once (a retry repeats the frame with its sequence number).
    QVector<QByteArray> RowTexts() const {
        QVector<QByteArray> texts;
        int lastSeq = -1;
        for (const SimFrame& f : RequestsOf(channel, Cmd::LogoRow)) {
            if (f.seq != lastSeq)
                texts << f.data;
            lastSeq = f.seq;
        }
        return texts;
    }
    QVector<QByteArray> Switches() const {
        QVector<QByteArray> texts;
        for (const SimFrame& f : RequestsOf(channel, Cmd::LogoSwitch))
            texts << f.data;
        return texts;
    }
};

} // namespace

class LogoDialogTest : public QObject {
    Q_OBJECT
private slots:
    void upload_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("password");
        QTest::newRow("16 x 2, no password") << QSize(16, 2) << QString();
        QTest::newRow("300 x 40, password") << QSize(300, 40) << QString("1234");
        QTest::newRow("440 x 100, Cyrillic password")
            << QSize(440, 100) << QString::fromUtf8("Пароль");
    }
    void upload() {
        QFETCH(QSize, size);
        QFETCH(QString, password);
        Fixture fx;
        const QImage picture = Pattern(size.width(), size.height());
        fx.Choose(picture);
        fx.dialog.PwdBox->setText(password);
        fx.dialog.LoadBtClick();

        const LogoRows rows = BuildLogoRows(picture);
        QByteArray cp1251Password = password.toUtf8();
        if (password == QString::fromUtf8("Пароль"))
            cp1251Password = "\xCF\xE0\xF0\xEE\xEB\xFC";
        QCOMPARE(fx.RowTexts(), LogoRowTexts(rows, cp1251Password));
        // The printer holds the picture's rows at the bottom of the logo.
        for (int i = 0; i < rows.Height(); ++i)
            QCOMPARE(fx.engine.LogoRow(rows.LogoRowOf(i)), rows.rows.at(i));
        QCOMPARE(fx.Switches(), QVector<QByteArray>{"L1"});
        QVERIFY(fx.engine.LogoEnabled());
        QCOMPARE(fx.channel.Requests().last().command, quint8(Cmd::LogoSwitch));
        QCOMPARE(fx.dialog.LogoBar->value(), 96);
        QVERIFY(fx.dialog.LoadBt->isEnabled());
        QVERIFY(!fx.dialog.isVisible());
        QCOMPARE(fx.dialog.result(), int(QDialog::Accepted));
        // A 2 ms pause after every row.
        QCOMPARE(fx.clock.SleptMs(), qint64(96 * 2));

        QCOMPARE(fx.prompts.log, QStringList{"OpenPicture: Bitmap files (*.bmp)"});
        QCOMPARE(fx.prompts.lastDialog.objectName, QString("OpenPictDlg"));
        QCOMPARE(fx.prompts.lastDialog.defaultSuffix, QString("BMP"));
        QCOMPARE(fx.prompts.lastDialog.directory, QString("."));
        // The picture dialog could show the dots as they went.
        QVERIFY(fx.prompts.pictureResultShown);
        QCOMPARE(fx.prompts.pictureResult, LogoAsSent(rows));
    }

    // A row that fails under the general mask ends the upload there: no more rows, no "L1".
    void failureOnBlankRow10_data() {
        QTest::addColumn<Reply>("reply");
        QTest::addColumn<quint8>("statusByte0");
        QTest::addColumn<quint8>("statusByte4");
        QTest::addColumn<QStringList>("errors");
        QTest::newRow("common error")
            << Reply::Replace << quint8(0xA0) << quint8(0x80) << QStringList{};
        QTest::newRow("common fiscal error")
            << Reply::Replace << quint8(0x80) << quint8(0xA0) << QStringList{};
        QTest::newRow("no answer")
            << Reply::Silence << quint8(0x80) << quint8(0x80) << QStringList{"No printer response"};
    }
    void failureOnBlankRow10() {
        QFETCH(Reply, reply);
        QFETCH(quint8, statusByte0);
        QFETCH(quint8, statusByte4);
        QFETCH(QStringList, errors);
        Fixture fx;
        OverrideAnswers(fx.engine, fx.channel, [&](const SimFrame& request, SimAnswer& answer) {
            if (request.data != "10,00")
                return Reply::Keep;
            answer.status[0] = statusByte0;
            answer.status[4] = statusByte4;
            return reply;
        });
        fx.Choose(Pattern(64, 40));
        fx.dialog.LoadBtClick();
        QCOMPARE(fx.RowTexts().size(), 11);
        QCOMPARE(fx.RowTexts().last(), QByteArray("10,00"));
        QVERIFY(fx.Switches().isEmpty());
        QCOMPARE(fx.dialog.LogoBar->value(), 10);
        QVERIFY(fx.dialog.isVisible());
        QVERIFY(fx.dialog.LoadBt->isEnabled());
        QCOMPARE(fx.hooks.errors, errors);
        QCOMPARE(fx.hooks.statusDialogs, 0);
    }

    // A row the printer refuses for anything (a syntax error alone here) stops the upload too:
    // logo printing is not switched on for a logo the printer did not take whole, and the
    // message says the printer now holds a partly new logo.
    void refusedRowStops() {
        Fixture fx;
        OverrideAnswers(fx.engine, fx.channel, [&](const SimFrame& request, SimAnswer& answer) {
            if (request.data != "10,00")
                return Reply::Keep;
            answer.status[0] |= 0x01;
            return Reply::Replace;
        });
        fx.Choose(Pattern(64, 40));
        fx.dialog.LoadBtClick();
        QCOMPARE(fx.hooks.statusDialogs, 1);
        QCOMPARE(fx.RowTexts().size(), 11);
        QVERIFY(fx.Switches().isEmpty());
        QVERIFY(fx.dialog.isVisible());
        QCOMPARE(fx.prompts.log.last(),
                 QString("Error: The upload stopped at logo row 10, which the printer did not "
                         "take: the printer now holds a partly new logo (rows 0 to 9 replaced). "
                         "Logo printing was not switched on."));
    }

    // A password that would change the fields of the rows is refused before anything is sent,
    // with a message naming the box.
    void passwordBreakingTheFieldsIsRefused_data() {
        QTest::addColumn<QString>("password");
        QTest::newRow("comma") << QString("ab,cd");
        QTest::newRow("control byte") << QString("ab\x01"
                                                 "cd");
        QTest::newRow("no Windows-1251 form") << QString::fromUtf8("ab中");
    }
    void passwordBreakingTheFieldsIsRefused() {
        QFETCH(QString, password);
        Fixture fx;
        fx.Choose(Pattern(16, 2));
        fx.dialog.PwdBox->setText(password); // as pasted past the box's own check
        fx.dialog.LoadBtClick();
        QVERIFY(fx.channel.Requests().isEmpty());
        QCOMPARE(fx.prompts.log.size(), 2);
        QVERIFY(fx.prompts.log.at(1).startsWith("Error: The password box "));
        QVERIFY(fx.dialog.isVisible());
        QVERIFY(fx.dialog.LoadBt->isEnabled());
        // The box itself lets none of them be typed or pasted in.
        fx.dialog.PwdBox->clear();
        fx.dialog.PwdBox->insert(password);
        QVERIFY(fx.dialog.PwdBox->text().isEmpty());
    }

    // Closing the dialog during an upload stops it after the row under way: no frame after the
    // close, no "L1", and the dialog closes once the upload has stopped.
    void closeDuringUploadStopsIt_data() {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Escape") << true;
        QTest::newRow("close box") << false;
    }
    void closeDuringUploadStopsIt() {
        QFETCH(bool, escape);
        Fixture fx;
        qsizetype framesAtClose = -1;
        OverrideAnswers(fx.engine, fx.channel, [&](const SimFrame& request, SimAnswer&) {
            if (request.data == "10,00" && framesAtClose < 0) {
                if (escape)
                    QTest::keyClick(&fx.dialog, Qt::Key_Escape);
                else
                    fx.dialog.close();
                framesAtClose = fx.channel.Requests().size();
            }
            return Reply::Keep;
        });
        fx.Choose(Pattern(16, 40));
        fx.dialog.LoadBtClick();
        QCOMPARE(fx.channel.Requests().size(), framesAtClose);
        QCOMPARE(fx.RowTexts().size(), 11);
        QVERIFY(fx.Switches().isEmpty());
        QVERIFY(!fx.engine.LogoEnabled());
        QVERIFY(!fx.dialog.isVisible());
        QCOMPARE(fx.dialog.result(), int(QDialog::Rejected));
        QVERIFY(!fx.dialog.Uploading());
        QCOMPARE(fx.prompts.log.last(),
                 QString("Error: The upload was stopped before logo row 11: the printer now "
                         "holds a partly new logo (rows 0 to 10 replaced). Logo printing was not "
                         "switched on."));
        // Shown again, it uploads afresh.
        fx.dialog.show();
        fx.Choose(Pattern(16, 2));
        fx.dialog.LoadBtClick();
        QCOMPARE(fx.Switches(), QVector<QByteArray>{"L1"});
    }

    // Closed while the printer is silent on a row: the row's wait ends within the grace, no
    // retry of it, and the dialog closes without switching the logo on.
    void closeOnSilentPrinter() {
        Fixture fx;
        int rowsSeen = 0;
        OverrideAnswers(fx.engine, fx.channel, [&](const SimFrame& request, SimAnswer&) {
            if (request.command != Cmd::LogoRow)
                return Reply::Keep;
            return ++rowsSeen > 10 ? Reply::Silence : Reply::Keep;
        });
        qint64 closedMs = -1;
        fx.hooks.onProcessEvents = [&] {
            if (rowsSeen > 10 && closedMs < 0) {
                closedMs = fx.clock.NowMs();
                fx.dialog.close();
            }
        };
        fx.Choose(Pattern(16, 40));
        fx.dialog.LoadBtClick();
        QVERIFY(closedMs >= 0);
        QVERIFY(fx.clock.NowMs() - closedMs <= PrinterLink::EndWaitGraceMs);
        QCOMPARE(RequestsOf(fx.channel, Cmd::LogoRow).size(), 11);
        QVERIFY(fx.Switches().isEmpty());
        QVERIFY(!fx.dialog.isVisible());
    }

    // Pictures whose data does not match their headers: one message, nothing sent.
    void brokenPictureSendsNothing() {
        Fixture fx;
        const QString path = fx.Choose(Pattern(432, 96).convertToFormat(QImage::Format_Mono));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.resize(200));
        file.close();
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
        fx.dialog.LoadBtClick();
        QVERIFY(fx.channel.Requests().isEmpty());
        QCOMPARE(fx.prompts.log.size(), 2);
        QVERIFY(fx.prompts.log.at(1).startsWith("Error: Can't read the picture."));
        QVERIFY(fx.prompts.log.at(1).contains("cut short"));
        QVERIFY(fx.dialog.isVisible());
    }

    // An unreadable picture: "Error" naming it, nothing sent, the dialog stays for another try.
    void unreadablePicture() {
        Fixture fx;
        const QString path = fx.dir.filePath("broken.bmp");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("BM this is no bitmap");
        file.close();
        fx.prompts.pictureNames << path;
        fx.dialog.LogoBar->setValue(50);
        fx.dialog.LoadBtClick();
        QVERIFY(fx.channel.Requests().isEmpty());
        QCOMPARE(fx.prompts.log.size(), 2);
        QVERIFY(fx.prompts.log.at(1).startsWith("Error: Can't read the picture."));
        QVERIFY(fx.prompts.log.at(1).contains("(" + path + ": "));
        QVERIFY(!fx.prompts.pictureResultShown);
        QVERIFY(fx.dialog.isVisible());
        QVERIFY(fx.dialog.LoadBt->isEnabled());
        QCOMPARE(fx.dialog.LogoBar->value(), 0);
    }

    // The picture dialog cancelled: nothing happens.
    void pictureDialogCancelled() {
        Fixture fx;
        fx.dialog.LogoBar->setValue(50);
        fx.dialog.LoadBtClick();
        QVERIFY(fx.channel.Requests().isEmpty());
        QCOMPARE(fx.dialog.LogoBar->value(), 50);
        QVERIFY(fx.dialog.isVisible());
    }

    void switches_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("Enable Logo") << true;
        QTest::newRow("Disable Logo") << false;
    }
    void switches() {
        QFETCH(bool, on);
        Fixture fx;
        (on ? fx.dialog.EnableBt : fx.dialog.DisableBt)->click();
        QCOMPARE(fx.Switches(), QVector<QByteArray>{on ? "L1" : "L0"});
        QCOMPARE(fx.channel.Requests().size(), 1);
        QVERIFY(!fx.dialog.isVisible());
    }

    // The buttons are actions: refused while another one holds the printer (an upload's
    // Enable and Disable among them).
    void buttonsWaitForOtherAction() {
        Fixture fx;
        ActionGuard other(fx.run);
        fx.Choose(Pattern(16, 2));
        for (QPushButton* button : {fx.dialog.LoadBt, fx.dialog.EnableBt, fx.dialog.DisableBt})
            button->click();
        QVERIFY(fx.channel.Requests().isEmpty());
        QCOMPARE(fx.prompts.log, QStringList({"Beep", "Beep", "Beep"}));
        QVERIFY(fx.dialog.isVisible());
    }

    void controls() {
        Fixture fx;
        QCOMPARE(fx.dialog.windowTitle(), QString("Graphics Logo"));
        QVERIFY(fx.dialog.LoadBt->isDefault());
        QCOMPARE(fx.dialog.PwdBox->maxLength(), 8);
        QCOMPARE(fx.dialog.PwdBox->echoMode(), QLineEdit::Password);
        // "*" for every character, as the other password boxes show.
        QCOMPARE(fx.dialog.PwdBox->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter,
                                                      nullptr, fx.dialog.PwdBox),
                 int('*'));
        QCOMPARE(fx.dialog.LogoBar->maximum(), 96);
        QCOMPARE(fx.dialog.minimumSize(), fx.dialog.maximumSize());
    }
};

QTEST_MAIN(LogoDialogTest)
#include "logo_dialog_test.moc"
