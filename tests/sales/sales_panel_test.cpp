// The selling handlers against the in-process virtual printer: the exact commands each one
// sends, what it shows, and where it stops.
#include "articles/art_grid.h"
#include "articles/art_table_model.h"
#include "base/operator_state.h"
#include "sales/sales_panel.h"
#include "support/sim_window_link.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

// The panel with a grid and the top bar's two buttons, on a virtual printer with an open port.
struct Rig : SimWindowLink {
    // Declared before window so that it is destroyed after it: the grid and the panel are children
    // of window and work on this model until they go.
    ArtTableModel table;
    QWidget window;
    // The raw pointers below own nothing. Adding the widgets to window's layout makes them its
    // children, and they die with it.
    QTableView* grid = nullptr;
    QPushButton* refreshBt = nullptr;
    QPushButton* cancelBt = nullptr;
    SalesPanel* panel = nullptr;

    Rig() {
        // The printer takes the price in hundredths, 375, while row 2 of the table holds the text
        // 3.75 for the same article 7. The two must agree, or the totals read back would not match
        // the preview.
        engine.AddArticle({7, 0xC0, 1, 375, 0, "Salt"});
        // Rows count from 1, and the first text of a row is the article number that a sale sends.
        // So selling row 1 sends 12*..., and row 2 sends 7*....
        table.Grow(1, {"12", "\xC3", "3", "12.50", "0.000", "Coffee"});
        table.Grow(2, {"7", "\xC0", "1", "3.75", "0.000", "Salt"});
        // This price is chosen for pricePreview: it cannot be held exactly in single precision,
        // and doubling it makes the difference show in the second decimal.
        table.Grow(3, {"1", "\xC0", "1", "131072.01", "0.000", "Bread"});
        auto* layout = new QVBoxLayout(&window);
        refreshBt = new QPushButton("Refresh", &window);
        cancelBt = new QPushButton("Cancel", &window);
        grid = CreateArtGrid(table, &window);
        panel = new SalesPanel(link, table, run, operators, prompts, &window);
        // Must come before a test clicks Refresh or Cancel: both buttons live outside the panel,
        // and this call hands them over together with the grid.
        panel->Attach(grid, refreshBt, cancelBt);
        layout->addWidget(refreshBt);
        layout->addWidget(cancelBt);
        layout->addWidget(grid);
        layout->addWidget(panel);
    }

    // The requests the printer got since the last call, as "CODE DATA".
    QStringList Sent() {
        QStringList lines;
        // A request without data gives the bare code, "74", with no blank after it. A command the
        // link repeats appears once for each sending.
        for (const SimFrame& f : channel.Requests())
            lines << QString::number(f.command) +
                         (f.data.isEmpty() ? QString() : ' ' + QString::fromLatin1(f.data));
        // Emptying the record lets a test check one click at a time, and makes a call with an
        // unused result a way to drop the requests of a preparation.
        channel.ClearRequests();
        return lines;
    }
    // Takes the table's row, counted from 1. The grid's model index counts from 0, so index row 1
    // is table row 2 here.
    void Select(int row) { table.SetCurrentRow(row); }
    // Opens a receipt on the printer directly (no command through the link).
    void OpenReceipt() { QCOMPARE(engine.Execute(48, "1,4927,123,I").status[1] & 0x02, 0); }
    // The answers to 76 with these data become `text`.
    void RewriteTransactionState(const QByteArray& text) {
        // The text is captured by value because the hook outlives this call. Only the answer's
        // data is replaced, so the printer's own receipt stays as it was.
        engine.rewriteAnswer = [text](const SimFrame& request, SimAnswer& answer) {
            if (request.command == 76)
                answer.data = text;
        };
    }
    // Sells `quantity` of the row through the Sell button, then forgets the requests.
    void SellRow(int row, const QString& quantity) {
        // Serves as preparation for tests that need an open receipt. The quantity stays in the
        // field afterwards, so a later sale in the same test uses it again unless it is set anew.
        Select(row);
        panel->QuantityFld->setText(quantity);
        panel->SelBt->click();
        Sent();
    }
};

// Joins the labels in the order given, so one comparison covers Total and Resto and a failure
// shows both texts.
QStringList Texts(std::initializer_list<QLabel*> labels) {
    QStringList texts;
    for (QLabel* l : labels)
        texts << l->text();
    return texts;
}

} // namespace

class SalesPanelTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init and cleanup around each test function and each of its data rows, so an
    // open receipt, a ticked box or an answer hook cannot leak into the next case.
    void init() { rig = std::make_unique<Rig>(); }
    void cleanup() { rig.reset(); }

    // With no article selected nothing is sent, not even the status request.
    void noArticleSelected() {
        Rig& r = *rig;
        // Clearing the table takes away the current row, which Select sets in the other tests.
        r.table.Clear();
        r.panel->QuantityFld->setText("2");
        // Set after the quantity, because a change of QuantityFld runs the price preview, and that
        // writes to PriceFld.
        r.panel->PriceFld->setText("9.99");
        r.panel->SelBt->click();
        r.panel->ArtTableDblClick();
        QCOMPARE(r.Sent(), QStringList());
        QCOMPARE(r.panel->QuantityFld->text(), QString("2"));
        QCOMPARE(r.panel->PriceFld->text(), QString("9.99"));
        QVERIFY(r.prompts.log.isEmpty());
    }

    // The first sale opens a storno receipt and clears the tick; the next only sells.
    void stornoReceiptThenNextSale() {
        Rig& r = *rig;
        r.panel->StornoType->setChecked(true);
        // An old amount, so that the 0.00 checked below must come from the sale that opened the
        // receipt.
        r.panel->RestoFld->setText("4.00");
        r.Select(1);
        r.panel->SelBt->click();
        // Two status requests come first, then 85 opens the receipt in place of 48 because the box
        // is ticked. The sale carries article*quantity with three decimals, and 76 reads back the
        // total.
        QCOMPARE(r.Sent(), QStringList({"74", "74", "85 1,4927,123,I", "52 12*1.000", "76"}));
        QVERIFY(!r.panel->StornoType->isChecked());
        QVERIFY(r.engine.Receipt().storno);
        QCOMPARE(Texts({r.panel->TotalFld, r.panel->RestoFld}), QStringList({"12.50", "0.00"}));

        r.Select(2);
        // The minus sign moves from the quantity to the front of the article number: -2 of article
        // 7 is sent as -7*2.000. No opening is sent because the receipt is still open.
        r.panel->QuantityFld->setText("-2");
        r.panel->SelBt->click();
        QCOMPARE(r.Sent(), QStringList({"74", "74", "52 -7*2.000", "76"}));
        // 12.50 - 2 * 3.75 = 5.00. After a sale the total is padded to five characters, hence the
        // leading blank.
        QCOMPARE(r.panel->TotalFld->text(), QString(" 5.00"));
    }

    // The chosen operator's number and password open the receipt.
    void operatorOpensTheReceipt() {
        Rig& r = *rig;
        // The printer must hold the same password for operator 7 as the panel sends, or it would
        // refuse the opening.
        r.engine.SetOperatorPassword(7, "");
        r.operators.OperatorNumber = 7;
        r.operators.OperatorPassword = "";
        r.Select(1);
        r.panel->SelBt->click();
        QCOMPARE(r.Sent(), QStringList({"74", "74", "48 7,,123,I", "52 12*1.000", "76"}));
        // Asks the printer itself, so the check covers what it understood as well as the text that
        // was sent.
        QCOMPARE(r.engine.Receipt().operatorNumber, 7);
    }

    // The opening text carries the operator password as one field: one with a comma or a
    // control byte opens no receipt, and the message names where it came from.
    void passwordBreakingTheOpeningIsRefused_data() {
        // False puts the bad password in the default, true in the operator's own one. The message
        // has to name the matching source.
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QByteArray>("password");
        QTest::addColumn<QString>("source");
        QTest::newRow("DefaultPassword with a comma")
            << false << QByteArray("49,27") << QString("DefaultPassword in the settings file");
        // The literal is split because a hex escape takes in all hex digits after it: in one
        // piece, the 2 and 7 would become part of the escape.
        QTest::newRow("selected with a control byte") << true
                                                      << QByteArray("49\x01"
                                                                    "27")
                                                      << QString("The operator password");
    }
    void passwordBreakingTheOpeningIsRefused() {
        QFETCH(bool, selected);
        QFETCH(QByteArray, password);
        QFETCH(QString, source);
        Rig& r = *rig;
        // With an operator selected, the default is a valid password, so the refusal can come only
        // from the operator's own.
        r.operators = OperatorState(selected ? QByteArray("4927") : password);
        if (selected) {
            r.operators.OperatorPassword = password;
            r.operators.OperatorSelected = true;
        }
        r.Select(1);
        r.panel->SelBt->click();
        // The password is checked after the status requests and before the opening: neither 48 nor
        // 85 goes out, and no sale follows.
        QCOMPARE(r.Sent(), QStringList({"74", "74"}));
        // The count is checked first because first() needs a list that is not empty; a failed
        // QCOMPARE leaves the test before reaching it.
        QCOMPARE(r.prompts.log.size(), 1);
        QVERIFY2(r.prompts.log.first().startsWith("Error: " + source + " holds a comma"),
                 qPrintable(r.prompts.log.first()));
        QVERIFY(r.prompts.log.first().endsWith("No receipt was opened."));
    }

    // A failing command ends the handler: a refused opening leaves the tick and the fields.
    void refusedOpeningStops() {
        Rig& r = *rig;
        // Not the password the printer holds for operator 1, so the panel sends the opening and
        // the printer refuses it.
        r.operators.OperatorPassword = "1111";
        r.panel->StornoType->setChecked(true);
        r.panel->TotalFld->setText("3.00");
        r.panel->RestoFld->setText("1.00");
        r.Select(1);
        r.panel->SelBt->click();
        // The list ends with the refused 85: neither the sale 52 nor the total request 76 may
        // follow.
        QCOMPARE(r.Sent(), QStringList({"74", "74", "85 1,1111,123,I"}));
        QCOMPARE(r.hooks.statusDialogs, 1);
        QVERIFY(r.panel->StornoType->isChecked());
        // Resto is set back only once a receipt has been opened, so the 1.00 stays here, unlike
        // the 4.00 in stornoReceiptThenNextSale.
        QCOMPARE(Texts({r.panel->TotalFld, r.panel->RestoFld}), QStringList({"3.00", "1.00"}));
    }

    // 750 hundredths: " 7.50" after a sale, "7.50" after Refresh.
    void totalFormats() {
        Rig& r = *rig;
        r.SellRow(2, "2");
        QCOMPARE(r.panel->TotalFld->text(), QString(" 7.50"));
        // Emptied so that the text checked below can come only from Refresh.
        r.panel->TotalFld->setText("");
        r.refreshBt->click();
        // Refresh asks with "76 T", whereas a sale reads its total with a bare 76. The two answers
        // are laid out differently, so a hook on 76 must fit the handler under test.
        QCOMPARE(r.Sent(), QStringList({"74", "74", "76 T"}));
        QCOMPARE(Texts({r.panel->TotalFld, r.panel->RestoFld}), QStringList({"7.50", "0.00"}));
    }

    void payment_data() {
        // The index in the PayMode box. The rows run through 0 to 3, which are sent as the letters
        // P, D, C and N in front of the sum.
        QTest::addColumn<int>("payMode");
        // Sent with two decimals whatever was typed: the blanks in " 14 " are dropped and the text
        // becomes 14.00.
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QStringList>("sent");
        QTest::addColumn<QStringList>("fields"); // Total, Resto
        QTest::addColumn<bool>("closed");
        // The receipt holds 12.50; the storno box is ticked before paying.
        QTest::newRow("R 150") << 0 << " 14 " << QStringList({"74", "74", "53 \tP14.00", "56"})
                               << QStringList({"0.00", "1.50"}) << true;
        // 12.50 paid on 12.50 leaves nothing over and nothing due, so the receipt is closed with
        // 56 and both fields go to 0.00.
        QTest::newRow("D 0") << 1 << "12.50" << QStringList({"74", "74", "53 \tD12.50", "56"})
                             << QStringList({"0.00", "0.00"}) << true;
        // 10.00 on 12.50 leaves 250 hundredths to pay. There is no 56, and Total keeps the full
        // 12.50 instead of showing the remaining 2.50.
        QTest::newRow("D 250") << 2 << "10" << QStringList({"74", "74", "53 \tC10.00"})
                               << QStringList({"12.50", "0.00"}) << false;
        QTest::newRow("empty sum") << 3 << "" << QStringList({"74", "74", "53 \tN0.00"})
                                   << QStringList({"12.50", "0.00"}) << false;
    }
    void payment() {
        QFETCH(int, payMode);
        QFETCH(QString, sum);
        QFETCH(QStringList, sent);
        QFETCH(QStringList, fields);
        QFETCH(bool, closed);
        Rig& r = *rig;
        r.SellRow(1, "1");
        // Ticked after the sale, since a tick before it would open a storno receipt and be
        // cleared. The payment takes the tick away only when it closes the receipt.
        r.panel->StornoType->setChecked(true);
        r.panel->PayMode->setCurrentIndex(payMode);
        r.panel->SumFld->setText(sum);
        r.panel->PayBt->click();
        QCOMPARE(r.Sent(), sent);
        QCOMPARE(Texts({r.panel->TotalFld, r.panel->RestoFld}), fields);
        QCOMPARE(r.panel->StornoType->isChecked(), !closed);
        QCOMPARE(r.engine.Receipt().open, !closed);
        QCOMPARE(r.engine.ClosedReceipts(), closed ? 1 : 0);
        // A part payment is a normal result: it brings up no message and no status dialog.
        QVERIFY(r.prompts.log.isEmpty());
        QCOMPARE(r.hooks.statusDialogs, 0);
    }

    void paymentWithNoReceiptOpen() {
        Rig& r = *rig;
        r.panel->SumFld->setText("5");
        r.panel->PayBt->click();
        // The status requests show that no receipt is open, and the handler ends without a message
        // and without sending a 53.
        QCOMPARE(r.Sent(), QStringList({"74", "74"}));
        QVERIFY(r.prompts.log.isEmpty() && r.hooks.errors.isEmpty());
    }

    // A garbled answer to the payment is no answer: whatever its frame held, the receipt is not
    // closed.
    void paymentWithoutAnAnswerClosesNothing() {
        Rig& r = *rig;
        r.SellRow(1, "1");
        r.panel->SumFld->setText("14");
        // The fault is added while the payment is being handled, so the two status requests before
        // it are answered intact.
        r.engine.rewriteAnswer = [&r](const SimFrame& request, SimAnswer&) {
            if (request.command == 53)
                r.engine.AddFault(SimFaultKind::BadBcc, 4);
        };
        r.panel->PayBt->click();
        // The payment goes out four times, once and then three repeats, before the link gives up.
        // The fault count of 4 spoils the answer to each sending.
        QCOMPARE(r.Sent(), QStringList({"74", "74", "53 \tP14.00", "53 \tP14.00", "53 \tP14.00",
                                        "53 \tP14.00"}));
        // The text of the spoiled frame is still there and looks like a change of 1.50 (14.00 -
        // 12.50). The handler must go by the outcome of the command and not by this buffer, or it
        // would send 56.
        QCOMPARE(r.link.AnswerData, QByteArray("R150"));
        QCOMPARE(r.hooks.errors, QStringList({"Protocol error"}));
        QCOMPARE(Texts({r.panel->TotalFld, r.panel->RestoFld}), QStringList({"12.50", "0.00"}));
    }

    void amountDue_data() {
        // The third field is the receipt's total and the fourth what has been paid, both in
        // hundredths. The due sum is the third less the fourth.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("sum");
        // 1000 - 1500 is below zero, so the due sum stops at zero. It is padded to five characters
        // like the total after a sale.
        QTest::newRow("overpaid") << QByteArray("1,0001,1000,1500") << " 0.00";
        QTest::newRow("nothing paid") << QByteArray("1,0001,1234,0") << "12.34";
        // 1550 - 500 = 1050, written as 10.50.
        QTest::newRow("part paid") << QByteArray("1,0002,1550,500") << "10.50";
    }
    void amountDue() {
        QFETCH(QByteArray, answer);
        QFETCH(QString, sum);
        Rig& r = *rig;
        r.OpenReceipt();
        r.RewriteTransactionState(answer);
        // A real double click, which also checks that the field passes the event on; other tests
        // call SumFldDblClick directly.
        QTest::mouseDClick(r.panel->SumFld, Qt::LeftButton);
        QCOMPARE(r.Sent(), QStringList({"74", "76 T"}));
        QCOMPARE(r.panel->SumFld->text(), sum);
    }

    void amountDueWithNoReceiptOpen() {
        Rig& r = *rig;
        r.panel->SumFld->setText("3");
        r.panel->SumFldDblClick();
        // Unlike Refresh and Pay, this handler asks for the state even with no receipt open, and
        // then leaves the typed sum alone.
        QCOMPARE(r.Sent(), QStringList({"74", "76 T"}));
        QCOMPARE(r.panel->SumFld->text(), QString("3"));
    }

    void refresh_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("fields"); // Total, Resto
        // 1500 paid on 1000 gives 500 to hand back, and Total shows 0.00 because nothing is left
        // to pay.
        QTest::newRow("overpaid") << QByteArray("1,0001,1000,1500")
                                  << QStringList({"0.00", "5.00"});
        // Total shows the whole 10.00 and not the 6.00 still due; the remaining sum is what a
        // double click on SumFld gives.
        QTest::newRow("part paid")
            << QByteArray("1,0001,1000,400") << QStringList({"10.00", "0.00"});
        // Equal amounts do not count as overpaid: Total stays at 10.00. Only a larger payment sets
        // it to 0.00.
        QTest::newRow("paid exactly")
            << QByteArray("1,0001,1000,1000") << QStringList({"10.00", "0.00"});
    }
    void refresh() {
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, fields);
        Rig& r = *rig;
        r.OpenReceipt();
        r.RewriteTransactionState(answer);
        r.refreshBt->click();
        QCOMPARE(r.Sent(), QStringList({"74", "74", "76 T"}));
        QCOMPARE(Texts({r.panel->TotalFld, r.panel->RestoFld}), fields);
    }

    void refreshWithNoReceiptOpen() {
        Rig& r = *rig;
        // Both fields start with amounts that must survive, since without a receipt the handler
        // stops after the status requests.
        r.panel->TotalFld->setText("1.00");
        r.panel->RestoFld->setText("2.00");
        r.refreshBt->click();
        QCOMPARE(r.Sent(), QStringList({"74", "74"}));
        QCOMPARE(Texts({r.panel->TotalFld, r.panel->RestoFld}), QStringList({"1.00", "2.00"}));
    }

    // Answers without the amounts read from them: one message, nothing written, no further
    // command.
    void answersWithoutTheirAmounts_data() {
        QTest::addColumn<QString>("handler");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("sent");
        // The sale has already been booked when its 76 answer turns out to lack the total, so the
        // unreadable answer cannot undo the 52.
        QTest::newRow("sell, one comma")
            << "sell" << QByteArray("1,0001")
            << QStringList({"74", "74", "48 1,4927,123,I", "52 12*1.000", "76"});
        // The total is present here, but the fourth field is missing. Neither label may change, so
        // Total is not updated on its own.
        QTest::newRow("refresh, no tendered")
            << "refresh" << QByteArray("1,0001,1250") << QStringList({"74", "74", "76 T"});
        // All four fields are there, but the second has two digits where the readable answers have
        // four. The layout is checked, not just the number of commas.
        QTest::newRow("refresh, other layout")
            << "refresh" << QByteArray("1,01,1250,0") << QStringList({"74", "74", "76 T"});
        QTest::newRow("amount due, short")
            << "due" << QByteArray("1,0001") << QStringList({"74", "76 T"});
        // An R with no amount after it does not count as a payment result, so no 56 is sent.
        QTest::newRow("payment, R alone")
            << "pay" << QByteArray("R") << QStringList({"74", "74", "53 \tP14.00"});
    }
    void answersWithoutTheirAmounts() {
        QFETCH(QString, handler);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, sent);
        Rig& r = *rig;
        // The other handlers need an open receipt. The sell case must start without one, because
        // its expected list contains the opening 48.
        if (handler != "sell")
            r.SellRow(1, "1");
        const int command = handler == "pay" ? 53 : 76;
        // Installed after the preparatory sale, whose own 76 must still be answered normally.
        r.engine.rewriteAnswer = [answer, command](const SimFrame& request, SimAnswer& a) {
            if (request.command == command)
                a.data = answer;
        };
        // Single letters are texts that no handler writes, so they show that a label was left
        // untouched.
        r.panel->TotalFld->setText("t");
        r.panel->RestoFld->setText("r");
        r.panel->SumFld->setText("14");
        r.Select(1);
        if (handler == "sell")
            r.panel->SelBt->click();
        else if (handler == "refresh")
            r.refreshBt->click();
        else if (handler == "due")
            r.panel->SumFldDblClick();
        else
            r.panel->PayBt->click();
        QCOMPARE(r.Sent(), sent);
        QCOMPARE(r.prompts.log, QStringList({"Error: " + SalesPanel::UnreadableAnswerText}));
        QCOMPARE(r.panel->TotalFld->text(), QString("t"));
        QCOMPARE(r.panel->SumFld->text(), QString("14"));
        // Left out for a sale, because opening a receipt sets Resto back before the total is read.
        if (handler != "sell")
            QCOMPARE(r.panel->RestoFld->text(), QString("r"));
    }

    // Sell one unit: quantity 1 for the sale, the typed text back afterwards, also when the sale
    // fails; the price preview follows each change.
    void sellOneUnit() {
        Rig& r = *rig;
        // The window must be on screen before the click: the cell needs a real position and the
        // viewport must receive mouse events.
        r.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.window));
        r.Select(1);
        r.panel->QuantityFld->setText("3");
        QStringList seenQuantity;
        // Runs while the link waits for the printer, in the middle of the sale. This is where the
        // temporary quantity of 1 can be seen; once the click returns, the 3 is back. The check
        // for an empty list keeps the first look only.
        r.hooks.onProcessEvents = [&] {
            if (seenQuantity.isEmpty())
                seenQuantity << r.panel->QuantityFld->text() << r.panel->PriceFld->text();
        };
        // Index row 0 is table row 1, the article at 12.50.
        const QRect cell = r.grid->visualRect(r.grid->model()->index(0, 1));
        QTest::mouseDClick(r.grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(seenQuantity, QStringList({"1", "12.50"}));
        QCOMPARE(r.Sent(), QStringList({"74", "74", "48 1,4927,123,I", "52 12*1.000", "76"}));
        QCOMPARE(r.panel->QuantityFld->text(), QString("3"));
        // The preview is worked out again with the restored quantity: 3 * 12.50 = 37.50.
        QCOMPARE(r.panel->PriceFld->text(), QString("37.50"));

        // With the port closed the same action fails at its first command, and the typed quantity
        // must come back on that path too.
        r.link.ClosePort();
        r.panel->ArtTableDblClick();
        QCOMPARE(r.hooks.errors, QStringList({"Serial port not open"}));
        QCOMPARE(r.panel->QuantityFld->text(), QString("3"));
    }

    // The price preview: a mouse press selects the row first; typing a quantity; single
    // precision; nothing sent.
    void pricePreview() {
        Rig& r = *rig;
        r.window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&r.window));
        r.panel->QuantityFld->setText("2");
        const QRect cell = r.grid->visualRect(r.grid->model()->index(1, 0));
        QTest::mousePress(r.grid->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseRelease(r.grid->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(r.table.CurrentRow(), 2);
        // Polls instead of comparing once, so the preview may arrive after the mouse events have
        // returned. 2 * 3.75 = 7.50.
        QTRY_COMPARE(r.panel->PriceFld->text(), QString("7.50"));
        QCOMPARE(r.panel->PriceFld->accessibleDescription(), QString("7.50"));

        r.Select(3);
        QTest::keyClicks(r.panel->QuantityFld, "x"); // "2x" reads as 2
        // At this size single precision moves in steps of 1/64, so 131072.01 is held as
        // 131072.015625. Twice that is 262144.03125, which shows as .03, where exact arithmetic
        // would give .02.
        QCOMPARE(r.panel->PriceFld->text(), QString("262144.03"));
        // A text with no number at its start counts as quantity 0.
        r.panel->QuantityFld->setText("abc");
        QCOMPARE(r.panel->PriceFld->text(), QString("0.00"));
        QCOMPARE(r.Sent(), QStringList());
    }

    // While an action holds the guard, the handlers that talk to the printer send nothing.
    void oneActionAtATime() {
        Rig& r = *rig;
        // With a receipt open, an article selected and both fields filled, each handler would have
        // something to send, so an empty request list is due to the guard.
        r.OpenReceipt();
        r.Select(1);
        r.panel->QuantityFld->setText("2");
        r.panel->SumFld->setText("5");
        {
            // Holds the guard until the closing brace, as a running action would. Each of the five
            // handlers called below must answer with one beep.
            ActionGuard running(r.run);
            r.panel->SelBt->click();
            r.panel->ArtTableDblClick();
            r.panel->PayBt->click();
            r.panel->SumFldDblClick();
            r.refreshBt->click();
            // Not actions: the preview and Cancel.
            r.panel->QuantityFld->setText("3");
            r.cancelBt->click();
        }
        QCOMPARE(r.Sent(), QStringList());
        QCOMPARE(r.prompts.log, QStringList({"Beep", "Beep", "Beep", "Beep", "Beep"}));
        // The refused double click on the grid must not have put its temporary quantity of 1 in
        // the field. The preview uses the 3 typed meanwhile: 3 * 12.50 = 37.50.
        QCOMPARE(r.panel->QuantityFld->text(), QString("3"));
        QCOMPARE(r.panel->SumFld->text(), QString("5"));
        QCOMPARE(r.panel->PriceFld->text(), QString("37.50"));
        // The request to cancel outlasts the guard during which it was made.
        QVERIFY(r.run.CancelRequested);
    }

    // A second sale clicked while the first waits for the printer is refused.
    void clickDuringACommandIsRefused() {
        Rig& r = *rig;
        r.Select(1);
        bool clicked = false;
        r.hooks.onProcessEvents = [&] {
            if (!clicked) {
                // Set before the click, so that the hook cannot click again if it is entered once
                // more. Further clicks would add beeps to the log.
                clicked = true;
                r.panel->SelBt->click();
            }
        };
        r.panel->SelBt->click();
        // The commands of exactly one sale: the refused click has put nothing between them.
        QCOMPARE(r.Sent(), QStringList({"74", "74", "48 1,4927,123,I", "52 12*1.000", "76"}));
        QCOMPARE(r.prompts.log, QStringList({"Beep"}));
    }

    // The value labels tell a screen reader what they show.
    void amountsAreNamedForScreenReaders() {
        Rig& r = *rig;
        r.SellRow(1, "1");
        QCOMPARE(r.panel->TotalFld->accessibleName(), QString("Total"));
        QCOMPARE(r.panel->TotalFld->accessibleDescription(), QString("12.50"));
        QCOMPARE(r.panel->RestoFld->accessibleName(), QString("Resto"));
        QCOMPARE(r.panel->RestoFld->accessibleDescription(), QString("0.00"));
        QCOMPARE(r.panel->PriceFld->accessibleName(), QString("Price"));
        // A second sale on the same receipt, 12.50 + 7.50 = 20.00. The spoken description must
        // follow each change of the text, not just the first.
        r.SellRow(2, "2");
        QCOMPARE(r.panel->TotalFld->text(), QString("20.00"));
        QCOMPARE(r.panel->TotalFld->accessibleDescription(), QString("20.00"));
    }

private:
    std::unique_ptr<Rig> rig;
};

// Widgets need a QApplication, which this macro creates before it runs the tests.
QTEST_MAIN(SalesPanelTest)
#include "sales_panel_test.moc"
