// The status dialog: boxes from the raw status bytes and the link bits, captions, columns,
// boxes that a click cannot change, keyboard order.
#include "support/app_fixture.h"
#include "support/app_test_main.h"
#include "support/dialog_placement.h"

#include "app/main_window.h"
#include "base/command_codes.h"
#include "base/status_word.h"
#include "link/status_dialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Each name gives a byte index and a bit number: Status51 is bit 1 of byte 5. There are 24 names,
// in sorted order, because they are compared with the sorted list from Ticked(). Bits without a
// box, such as 04 or 12, and the whole of byte 3 are left out.
const QStringList PrinterBoxes = {
    "Status00", "Status01", "Status02", "Status03", "Status05", "Status10", "Status11", "Status14",
    "Status15", "Status20", "Status21", "Status22", "Status23", "Status24", "Status25", "Status40",
    "Status43", "Status44", "Status45", "Status50", "Status51", "Status53", "Status54", "Status55"};

using Bytes = std::array<quint8, 6>;

} // namespace

class StatusDialogTest : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test and each data row, so status bytes and flags written straight into the
    // link never reach the next case. The dialog belongs to the fixture's windows; dlg only
    // borrows it.
    void init() {
        fx = std::make_unique<AppFixture>(AppFixture::NoPrinter);
        dlg = fx->windows->StatusDlg;
    }
    void cleanup() { fx.reset(); }

    void boxesAfterNoPrinterResponse() {
        // A command with the port open and a silent printer.
        QVERIFY(fx->link.OpenPort(0, "19200"));
        fx->link.QuietMode = true;
        fx->link.ExecuteCommand(Cmd::Status, {});
        // Checked before the dialog is shown, so that a wrong box below points at the dialog and
        // not at the link.
        QVERIFY(fx->link.StatusFlags & NoResponseBit);
        dlg->show();
        QCOMPARE(Ticked(), QStringList({"Status_Timeout"}));
    }

    // Each row gives six raw bytes, the link flags and the names expected to be ticked. The names
    // must be in sorted order, as Ticked() returns them.
    void boxesFollowRawStatusBytes_data() {
        QTest::addColumn<Bytes>("bytes");
        QTest::addColumn<quint32>("flags");
        QTest::addColumn<QStringList>("ticked");
        QTest::newRow("display disconnected")
            << Bytes{0x08, 0, 0, 0, 0, 0} << 0u << QStringList{"Status03"};
        // 0x82 is bits 7 and 1, and only bit 1 has a box: Status01. 0x88 in byte 2 is bits 7 and
        // 3, which gives Status23. The 0x80 in the other bytes ticks nothing.
        QTest::newRow("invalid command, receipt open") << Bytes{0x82, 0x80, 0x88, 0x80, 0x80, 0x80}
                                                       << 0u << QStringList{"Status01", "Status23"};
        // 0xC0 sets just bits 6 and 7; byte 3 has every bit set and still ticks nothing.
        QTest::newRow("fourth byte and bits 6, 7 ignored")
            << Bytes{0xC0, 0xC0, 0xC0, 0xFF, 0xC0, 0xC0} << 0u << QStringList{};
        QTest::newRow("1.2, 4.2, 5.2 have no box")
            << Bytes{0, 0x04, 0, 0, 0x04, 0x04} << 0u << QStringList{};
        // 0x3F sets bits 0 to 5 of every byte, including those without a box, so the result must
        // be exactly the 24 names.
        QTest::newRow("every mapped bit")
            << Bytes{0x3F, 0x3F, 0x3F, 0x3F, 0x3F, 0x3F} << 0u << PrinterBoxes;
        // Sets flag bits 0 to 30 except the two that have boxes of their own, so a printer box
        // wrongly driven by the flags would show up here.
        QTest::newRow("flags alone tick no printer box")
            << Bytes{0, 0, 0, 0, 0, 0} << quint32(0x7FFFFFFF & ~NoResponseBit & ~ProtocolErrorBit)
            << QStringList{};
        // The two boxes have separate sources: 0x02 in byte 5 ticks Status51, the flag ticks
        // Status_Protocol.
        QTest::newRow("protocol error") << Bytes{0, 0, 0, 0, 0, 0x02} << ProtocolErrorBit
                                        << QStringList{"Status51", "Status_Protocol"};
    }
    void boxesFollowRawStatusBytes() {
        QFETCH(Bytes, bytes);
        QFETCH(quint32, flags);
        QFETCH(QStringList, ticked);
        // The copy has no bounds check: StatusBytes must have room for all six bytes. Bytes and
        // flags must be set before show(), which is when the boxes take their state.
        std::copy(bytes.begin(), bytes.end(), fx->link.StatusBytes);
        fx->link.StatusFlags = flags;
        dlg->show();
        QCOMPARE(Ticked(), ticked);
        dlg->hide();
    }

    void printerBoxesCannotBeChangedLinkBoxesCan() {
        fx->link.StatusBytes[0] = 0x02; // Invalid command
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        // One ticked and one clear box, so that a change in either direction would be noticed, by
        // mouse and by keyboard.
        for (const char* name : {"Status01", "Status00"}) {
            QCheckBox* box = dlg->Box(name);
            const bool before = box->isChecked();
            // Aims near the left edge, at the tick mark. The default target is the middle of the
            // widget, which in a wide check box can lie beyond the text, where a click does
            // nothing and the test would prove nothing.
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
            QCOMPARE(box->isChecked(), before);
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
            QCOMPARE(box->isChecked(), before);
        }
        QCheckBox* timeout = dlg->Box("Status_Timeout");
        QTest::mouseClick(timeout, Qt::LeftButton, {}, QPoint(8, timeout->height() / 2));
        QVERIFY(timeout->isChecked());
        // The next showing reads the link again.
        dlg->hide();
        // The tick made by hand is not written back to the link, so showing the dialog again
        // clears it, while Status01 is ticked again from the byte that is still set.
        dlg->show();
        QVERIFY(!timeout->isChecked());
        QVERIFY(dlg->Box("Status01")->isChecked());
    }

    void closeButtonEndsModalShowing() {
        QCOMPARE(dlg->OkBt->text(), QString("Close"));
        // Must be queued before exec(), which blocks in its own event loop. The zero timer fires
        // inside that loop; without the click exec() would not return.
        QTimer::singleShot(0, dlg, [this] { QTest::mouseClick(dlg->OkBt, Qt::LeftButton); });
        dlg->exec();
        QVERIFY(!dlg->isVisible());
    }

    // The link's own showing places the dialog over the main window's client area first.
    void linkShowingPlacesDialogOverMainWindow() {
        TForm1* form = fx->windows->Form1;
        // The first callable opens the dialog through the link's hook, not through dlg->show(),
        // since the placing is part of that route. The second one closes it again.
        const QPoint shownAt = OpenedAt(
            form, dlg, [&] { fx->appHooks.ShowStatusDialog(); }, [&] { dlg->OkBt->click(); });
        QCOMPARE(shownAt, PlacedOver(form, dlg));
    }

    void captionsAndColumns() {
        // Captions are looked up by exact text, so spelling and spacing here must match the
        // dialog's character for character. The order is top to bottom.
        const QStringList left = {"Common error",
                                  "Date and time not set",
                                  "Invalid command",
                                  "Syntax error",
                                  "RAM reset",
                                  "Command not permited",
                                  "Arithmetic overflow",
                                  "Out of paper",
                                  "Out of paper (Journal)",
                                  "Common fiscal error",
                                  "Fiscal memory is full",
                                  "Error writing to fiscal memory",
                                  "Fiscal memory is Read Only",
                                  "Close"};
        const QStringList right = {"Non fiscal receipt open",
                                   "Fiscal  receipt open",
                                   "Paper near end",
                                   "Paper near end (Journal)",
                                   "Display is disconnected",
                                   "Cover is open",
                                   "Fiscal memory is formatted",
                                   "Serial number set",
                                   "Tax rates set",
                                   "Printer is fiscalised",
                                   "Less than 50 records in FM",
                                   "No printer response",
                                   "Protocol error"};
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        // The gap is counted in captions from the top: the left column has it between the ninth,
        // "Out of paper (Journal)", and "Common fiscal error"; the right one after the sixth,
        // "Cover is open".
        VerifyColumn(left, 9);
        VerifyColumn(right, 6);
        QVERIFY(ByCaption(right.first())->x() >
                ByCaption(left.first())->x() + ByCaption(left.first())->width() / 2);
        // 24 printer boxes and two link boxes; a new box without a caption in the lists above
        // fails here.
        QCOMPARE(dlg->findChildren<QCheckBox*>().size(), 26);
    }

    void keyboardOrder() {
        const QStringList expected = {
            "Status05", "Status02",       "Status01",       "Status00", "Status14", "Status11",
            "Status10", "Status25",       "Status23",       "Status21", "Status24", "Status20",
            "Status22", "Status45",       "Status44",       "Status43", "Status40", "Status55",
            "Status54", "Status53",       "Status51",       "Status50", "Status03", "Status15",
            "OkBt",     "Status_Timeout", "Status_Protocol"};
        dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(dlg));
        // The focus chain is a ring, so the walk may start at any widget; it starts at the first
        // expected one and ends on coming back to it.
        QWidget* w = dlg->Box("Status05");
        QStringList seen;
        do {
            // The chain also holds widgets that Tab skips, so only those that accept Tab focus are
            // recorded.
            if (w->focusPolicy() & Qt::TabFocus)
                seen << w->objectName();
            w = w->nextInFocusChain();
        } while (w != dlg->Box("Status05") && seen.size() < 40);
        QCOMPARE(seen, expected);
    }

private:
    QStringList Ticked() const {
        QStringList names;
        for (QCheckBox* box : dlg->findChildren<QCheckBox*>())
            if (box->isChecked())
                names << box->objectName();
        // Sorting makes the result independent of the order in which the dialog created its boxes.
        // The underscore sorts after the digits, so link boxes come last.
        names.sort();
        return names;
    }
    // Searches all buttons, not just check boxes, because "Close" is listed in the left column
    // too. Returns nullptr for an unknown caption, which VerifyColumn reports by name.
    QWidget* ByCaption(const QString& caption) const {
        for (QAbstractButton* b : dlg->findChildren<QAbstractButton*>())
            if (b->text() == caption)
                return b;
        return nullptr;
    }
    // Top to bottom in one column, with a wider gap after row gapAfter.
    void VerifyColumn(const QStringList& captions, int gapAfter) {
        QList<QWidget*> widgets;
        for (const QString& c : captions) {
            QWidget* w = ByCaption(c);
            QVERIFY2(w, qPrintable(c));
            widgets << w;
        }
        // The distance between the first two rows is the yardstick for the gap, so at least two
        // captions are needed and gapAfter must be greater than 1. Other rows only have to lie
        // below the one before.
        int step = widgets[1]->y() - widgets[0]->y();
        for (int i = 1; i < widgets.size(); ++i) {
            QCOMPARE(widgets[i]->x(), widgets[0]->x());
            const int d = widgets[i]->y() - widgets[i - 1]->y();
            QVERIFY2(d > 0, qPrintable(captions[i]));
            if (i == gapAfter)
                QVERIFY2(d > step, qPrintable(captions[i]));
        }
    }

    std::unique_ptr<AppFixture> fx;
    TStatusDlg* dlg = nullptr;
};

FPTEST_APP_MAIN(StatusDialogTest)
#include "status_dialog_test.moc"
