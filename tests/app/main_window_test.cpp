// The main window's menu entries reach their handlers; closing waits for the action under way.
#include "support/app_fixture.h"
#include "support/app_test_main.h"

#include "app/command_console.h"
#include "app/main_window.h"
#include "base/command_codes.h"
#include "link/traffic_form.h"
#include "sales/operator_dialog.h"
#include "sales/sales_panel.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        fx = std::make_unique<AppFixture>();
        form = fx->windows->Form1;
        con = fx->windows->CommandFrm;
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
    }
    void cleanup() { fx.reset(); }

    void articleEntriesLoadAndSave() {
        QTemporaryDir dir;
        const QByteArray bytes = "00012,1,12.50,1,Bread\r\n";
        QFile in(dir.filePath("in.art"));
        QVERIFY(in.open(QIODevice::WriteOnly));
        in.write(bytes);
        in.close();
        fx->prompts.openNames << in.fileName();
        form->LoadM->trigger();
        QCOMPARE(fx->table.Cell(ArtTableModel::NameCol, 1), QByteArray("Bread"));

        fx->prompts.saveNames << dir.filePath("out.art");
        form->SaveM->trigger();
        QFile out(dir.filePath("out.art"));
        QVERIFY(out.open(QIODevice::ReadOnly));
        QCOMPARE(out.readAll(), bytes);
        QCOMPARE(fx->prompts.log,
                 QStringList({"Open: Articles data (*.art)", "Save: Articled data (*.art)"}));
    }

    // Read from Printer, the Delete key on the grid and Send to Printer reach the printer.
    void articleEntriesTalkToThePrinter() {
        QVERIFY(fx->link.OpenPort(0, "19200"));
        const int n = fx->engine.Articles().size();
        form->ReadfromPrinter1->trigger();
        QCOMPARE(fx->table.RowCount(), n + 1);
        QLabel* artCnt = form->findChild<QLabel*>("ArtCnt");
        QCOMPARE(artCnt->text(), QString::number(n));
        // A screen reader reads the count with its name.
        const QAccessibleInterface* count = QAccessible::queryAccessibleInterface(artCnt);
        QCOMPARE(count->text(QAccessible::Name), QString("Articles"));
        QCOMPARE(count->text(QAccessible::Description), QString::number(n));
        fx->table.SetCurrentRow(1);
        fx->prompts.passwords << "4927"
                              << "4927";
        QTest::keyClick(form->ArtTable, Qt::Key_Delete);
        QVERIFY(!fx->engine.FindArticle(1));
        QCOMPARE(fx->table.Cell(ArtTableModel::PluCol, 1), QByteArray("2"));
        fx->engine.ClearArticles();
        form->StoreM->trigger();
        QCOMPARE(fx->engine.Articles().size(), n - 1);
        QVERIFY(!form->CancelBt->isEnabled());
        QCOMPARE(fx->prompts.log, QStringList({"Password", "Password"}));
    }

    // "Select Operator" shows the operator dialog; the operator confirmed there opens the next
    // receipt.
    void operatorEntrySelectsTheOperator() {
        TOperatorDlg* dialog = fx->windows->OperatorDlg;
        fx->engine.SetOperatorPassword(2, "1111");
        QTimer::singleShot(0, dialog, [&] {
            if (QApplication::activeModalWidget() == dialog) {
                dialog->OperNmb->setCurrentIndex(1);
                dialog->OperP->setText("1111");
                dialog->OkBt->click();
            }
            dialog->close();
        });
        form->OperatorM->trigger();
        QCOMPARE(fx->operators.OperatorNumber, 2);
        QCOMPARE(fx->operators.OperatorPassword, QByteArray("1111"));

        QVERIFY(fx->link.OpenPort(0, "19200"));
        fx->table.Grow(1, {"12", "\xC3", "3", "12.50", "0.000", "Coffee"});
        fx->table.SetCurrentRow(1);
        form->Panel2->SelBt->click();
        QCOMPARE(fx->engine.Receipt().operatorNumber, 2);
        QCOMPARE(form->Panel2->TotalFld->text(), QString("12.50"));
    }

    // The top bar's Refresh and Cancel reach the sales panel.
    void refreshAndCancelReachTheSalesPanel() {
        QVERIFY(fx->link.OpenPort(0, "19200"));
        QCOMPARE(fx->engine.Execute(48, "1,4927,123,I").status[1] & 0x02, 0);
        form->RefreshBt->click();
        QCOMPARE(fx->simChannel.Requests().size(), 3);
        form->CancelBt->setEnabled(true);
        form->CancelBt->click();
        QVERIFY(fx->run.CancelRequested);
    }

    // "Traffic" opens one window, not modal, that shows the frames of the commands sent while it
    // is open.
    void trafficEntryOpensTheTrafficWindow() {
        QVERIFY(!fx->windows->Traffic);
        form->TrafficM->trigger();
        TTrafficForm* traffic = fx->windows->Traffic;
        QVERIFY(traffic && traffic->isVisible());
        QVERIFY(!QApplication::activeModalWidget());
        QVERIFY(fx->link.OpenPort(0, "19200"));
        fx->link.ExecuteCommand(Cmd::Status, QByteArray());
        traffic->Poll();
        QCOMPARE(traffic->ShownLines().size(), 2);
        QVERIFY(traffic->ShownLines()[1].contains(QLatin1String("<-  74 status request")));
        form->TrafficM->trigger();
        QCOMPARE(fx->windows->Traffic, traffic);
    }

    void commandsEntryShowsTheConsoleModally() {
        bool modal = false;
        QTimer::singleShot(0, con, [&] {
            modal = con->isVisible() && QApplication::activeModalWidget() == con;
            con->close();
        });
        form->TestM->trigger();
        QVERIFY(modal);
        QVERIFY(!con->isVisible());
    }

    // The console closed while its command waits: the answer still lands in it, and
    // "Commands" does nothing until the command has ended.
    void consoleClosedWhileItsCommandIsInFlight() {
        QVERIFY(fx->link.OpenPort(0, "19200"));
        con->CmdBox->setText("97");
        fx->hooks.onProcessEvents = [&] {
            if (!con->isVisible())
                return;
            QTest::keyClick(con, Qt::Key_Escape);
            form->TestM->trigger();
        };
        QTimer::singleShot(0, con, [&] { con->ExecuteBt->click(); });
        form->TestM->trigger();
        QVERIFY(!con->isVisible());
        QCOMPARE(fx->prompts.log, QStringList({"Beep"}));
        QCOMPARE(con->AnswerBox->text(), QString("20,9,5,0"));
        QVERIFY(con->ExecuteBt->isEnabled());
        QVERIFY(!fx->run.Busy());
    }

    // A command or run in a nested event loop must not outlive the program: the window asks it
    // to stop and closes only once it has let go.
    void closeWaitsForTheActionUnderWay() {
        auto running = std::make_unique<ActionGuard>(fx->run);
        QVERIFY(!form->close());
        QVERIFY(fx->run.CancelRequested);
        QTest::qWait(200);
        QVERIFY(form->isVisible());
        running.reset();
        QTRY_VERIFY(!form->isVisible());
    }

    // The service entries open their windows modally: the dump window with its caption and a
    // buffer for the memory chosen, the logo dialog as it is.
    void serviceEntriesOpenTheirWindows_data() {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::newRow("fiscal memory") << "ReadFMM"
                                       << "MemForm"
                                       << "Read Fiscal Memory";
        QTest::newRow("code memory") << "ReadCodeMM"
                                     << "MemForm"
                                     << "Read Firmware";
        QTest::newRow("logo") << "LoadLogoM"
                              << "LogoDlg"
                              << "Graphics Logo";
    }
    void serviceEntriesOpenTheirWindows() {
        QFETCH(QString, entry);
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QString seen;
        QTimer::singleShot(0, form, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal)
                return;
            seen = modal->objectName() + ": " + modal->windowTitle();
            modal->close();
        });
        form->findChild<QAction*>(entry)->trigger();
        QCOMPARE(seen, window + ": " + caption);
    }

private:
    std::unique_ptr<AppFixture> fx;
    TForm1* form = nullptr;
    TCommandFrm* con = nullptr;
};

FPTEST_APP_MAIN(MainWindowTest)
#include "main_window_test.moc"
