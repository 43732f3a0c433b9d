// Start-up: the windows and their order, the main window's show defaults, captions, menu,
// label buddies, nothing clipped, the settings, and --version and --help before any window.
#include "support/app_fixture.h"
#include "support/app_test_main.h"

#include "app/command_console.h"
#include "app/main_window.h"
#include "app/start_options.h"
#include "base/program_version.h"
#include "link/status_dialog.h"
#include "sales/operator_dialog.h"
#include "sales/password_dialog.h"
#include "sales/sales_panel.h"
#include "service/fill_dialog.h"
#include "support/view_checks.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// The text that a user sees in a control, by its type. QAbstractButton covers push buttons and
// check boxes alike. A control of another type gives an empty string, so a new kind needs a branch
// here before a row of controlsAreNamedAndCaptioned can expect text from it.
QString WidgetText(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w))
        return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(w))
        return edit->text();
    if (auto* list = qobject_cast<QComboBox*>(w))
        return list->currentText();
    return {};
}

QStringList ListItems(QComboBox* list) {
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

} // namespace

// Each test function gets its own set of windows from init, so changed choices and shown windows
// don't carry over. The fixture is made without a printer: the tests look at windows, and
// startText at arguments.
class StartUpTest : public QObject {
    Q_OBJECT
private slots:
    void init() {
        fx = std::make_unique<AppFixture>(AppFixture::NoPrinter);
        form = fx->windows->Form1;
    }
    void cleanup() { fx.reset(); }

    void windowsAreCreatedOnceInOrder() {
        QStringList names, classes;
        // The order matters to this class as well: labelsAreBuddiesOfTheirBoxes finds its windows
        // by their index in this list, such as 1 for CommandFrm and 4 for OperatorDlg.
        for (QWidget* w : fx->windows->CreationOrder) {
            names << w->objectName();
            // The meta-object knows a class by its own name only if the class has Q_OBJECT;
            // without it the name of the base class would come back.
            classes << w->metaObject()->className();
            QVERIFY(!w->isVisible());
        }
        QCOMPARE(names, QStringList({"Form1", "CommandFrm", "StatusDlg", "PwdDialog", "OperatorDlg",
                                     "MemForm", "LogoDlg", "FillFM", "AboutDlg", "PortsDlg"}));
        QCOMPARE(classes,
                 QStringList({"TForm1", "TCommandFrm", "TStatusDlg", "TPwdDialog", "TOperatorDlg",
                              "TMemForm", "TLogoDlg", "TFillFM", "TAboutDlg", "TPortsDlg"}));
        QCOMPARE(form->windowTitle(), QString("Fiscal printer KV4410R test"));
        QCOMPARE(fx->windows->CommandFrm->windowTitle(), QString("Execute a command"));
        QCOMPARE(fx->windows->StatusDlg->windowTitle(), QString("Fiscal printer Status bits"));
        QCOMPARE(fx->windows->PwdDialog->windowTitle(), QString("Password"));
        QCOMPARE(fx->windows->OperatorDlg->windowTitle(), QString("Select operator"));
        QCOMPARE(fx->windows->FillFM->windowTitle(), QString("Fill Fiscal Memory"));
    }

    void formShowSetsDefaultsEachTime() {
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QCOMPARE(form->PortNum->currentText(), QString("Com1"));
        QCOMPARE(form->BaudsList->currentText(), QString("19200"));
        QCOMPARE(form->Panel2->PayMode->currentText(), QString("Cash"));
        QCOMPARE(form->Panel2->TotalFld->text(), QString("0.00"));
        // Row 0 of the table holds the captions, and the articles start at row 1. Cell takes the
        // column first and then the row.
        const QList<QByteArray> header = {"PLU", "Tax", "Group", "Price", "Quantity", "Name"};
        for (int c = 0; c < 6; ++c)
            QCOMPARE(fx->table.Cell(c, 0), header[c]);

        // A later showing starts from the same choices.
        form->PortNum->setCurrentIndex(4);
        // Index 3 is 115200, and index 2 in the next line is Cheque: both differ from the
        // defaults, so the checks below can't pass by chance.
        form->BaudsList->setCurrentIndex(3);
        form->Panel2->PayMode->setCurrentIndex(2);
        form->Panel2->TotalFld->setText("12.50");
        // Hiding and showing the same window again tests that the defaults come from the showing,
        // not from its construction.
        form->hide();
        form->show();
        QCOMPARE(form->PortNum->currentText(), QString("Com1"));
        QCOMPARE(form->BaudsList->currentText(), QString("19200"));
        QCOMPARE(form->Panel2->PayMode->currentText(), QString("Cash"));
        QCOMPARE(form->Panel2->TotalFld->text(), QString("0.00"));
    }

    // name is an object name, and text and enabled are what the control has right after the first
    // showing. CancelBt is the one row that expects a disabled control, as no run is under way.
    void controlsAreNamedAndCaptioned_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("Label4") << "Label4"
                                << "Port:" << true;
        QTest::newRow("ConnectBt") << "ConnectBt"
                                   << "Connect" << true;
        QTest::newRow("CancelBt") << "CancelBt"
                                  << "Cancel" << false;
        QTest::newRow("RefreshBt") << "RefreshBt"
                                   << "Refresh" << true;
        QTest::newRow("QuantityFld") << "QuantityFld"
                                     << "1" << true;
        QTest::newRow("SelBt") << "SelBt"
                               << "Sell" << true;
        QTest::newRow("ArtCnt") << "ArtCnt"
                                << "" << true;
        QTest::newRow("SumFld") << "SumFld"
                                << "" << true;
        QTest::newRow("PayBt") << "PayBt"
                               << "Payment" << true;
        QTest::newRow("PriceFld") << "PriceFld"
                                  << "0.00" << true;
        QTest::newRow("StornoType") << "StornoType"
                                    << "Storno receipt" << true;
        QTest::newRow("TotalFld") << "TotalFld"
                                  << "0.00" << true;
        QTest::newRow("RestoFld") << "RestoFld"
                                  << "0.00" << true;
        QTest::newRow("QuantityLbl") << "QuantityLbl"
                                     << "Quantity:" << true;
        QTest::newRow("SumLbl") << "SumLbl"
                                << "Sum:" << true;
        QTest::newRow("PriceLbl") << "PriceLbl"
                                  << "Price:" << true;
        QTest::newRow("TotalLbl") << "TotalLbl"
                                  << "Total:" << true;
        QTest::newRow("RestoLbl") << "RestoLbl"
                                  << "Resto:" << true;
    }
    void controlsAreNamedAndCaptioned() {
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(bool, enabled);
        // Shown first, because the showing sets texts such as the 0.00 of TotalFld.
        form->show();
        // findChild searches the whole tree below the form, so controls inside Panel2 are found by
        // their names as well.
        auto* w = form->findChild<QWidget*>(name);
        QVERIFY2(w, qPrintable(name));
        QCOMPARE(WidgetText(w), text);
        QCOMPARE(w->isEnabled(), enabled);
    }

    // The order counts as much as the texts: the index in PortNum is the number of the port entry,
    // so Com1 at index 0 stands for the first device.
    void listEntries() {
        QCOMPARE(ListItems(form->PortNum),
                 QStringList({"Com1", "Com2", "Com3", "Com4", "Com5", "Com6", "Com7", "Com8"}));
        QCOMPARE(ListItems(form->BaudsList), QStringList({"9600", "19200", "57600", "115200"}));
        QCOMPARE(ListItems(form->Panel2->PayMode),
                 QStringList({"Cash", "Card", "Cheque", "Credit"}));
        for (QComboBox* list : {form->PortNum, form->BaudsList, form->Panel2->PayMode})
            QVERIFY(!list->isEditable());
    }

    void windowsHaveFixedSizeAndNoMinMax() {
        const QList<QWidget*> all = fx->windows->CreationOrder;
        for (QWidget* w : all) {
            // The memory dump window is the one that can be sized.
            if (w->objectName() == QLatin1String("MemForm"))
                continue;
            // Equal least and greatest sizes are what fixes a window's size in Qt.
            QCOMPARE(w->minimumSize(), w->maximumSize());
            QVERIFY(!(w->windowFlags() & Qt::WindowMinimizeButtonHint));
            QVERIFY(!(w->windowFlags() & Qt::WindowMaximizeButtonHint));
            QVERIFY(w->windowFlags() & Qt::WindowCloseButtonHint);
        }
        // The designed client areas (at 96 logical pixels per inch) are the least they get.
        QVERIFY(form->centralWidget()->width() >= 534 && form->centralWidget()->height() >= 355);
        // The main window was measured by its central widget, since its own height includes the
        // menu bar; the dialogs are measured whole.
        QVERIFY(fx->windows->CommandFrm->width() >= 431 &&
                fx->windows->CommandFrm->height() >= 115);
        QVERIFY(fx->windows->StatusDlg->width() >= 497 && fx->windows->StatusDlg->height() >= 340);
    }

    void menuBarEntriesAndHiddenTestSales() {
        form->show();
        QMenuBar* bar = form->findChild<QMenuBar*>("MainMenu1");
        QVERIFY(bar);
        // Each top-level entry with its items as "name:caption", "name:-" for a separator,
        // and "(name)" for an entry that is not visible.
        QStringList seen;
        for (QAction* top : bar->actions()) {
            // An entry that opens a menu may carry its name on the menu instead of the action. An
            // entry without a name of its own therefore has to have a menu, as that is where the
            // name is taken from.
            QString line =
                top->objectName().isEmpty() ? top->menu()->objectName() : top->objectName();
            line += ':' + top->text();
            if (QMenu* menu = top->menu()) {
                for (QAction* a : menu->actions()) {
                    QString item = a->objectName() + ':' + (a->isSeparator() ? "-" : a->text());
                    // A visible separator gives N1:- and a hidden entry gives (TestSM:Test Sales),
                    // so one string shows names, captions, order and visibility.
                    line += ' ' + (a->isVisible() ? item : '(' + item + ')');
                    QVERIFY(a->shortcut().isEmpty());
                }
            }
            QVERIFY(top->shortcut().isEmpty());
            seen << line;
        }
        QCOMPARE(
            seen,
            QStringList(
                {"ArticlesM:Articles LoadM:Load from File SaveM:Save to File N1:- "
                 "StoreM:Send to Printer ReadfromPrinter1:Read from Printer",
                 "ServiceM:Service OperatorM:Select Operator LoadLogoM:Load Graphics Logo N2:- "
                 "ReadFMM:Read Fiscal Memory ReadCodeMM:Read Code Memory N3:- ResetsM:Make Resets "
                 "ClosuresM:Make Closures (N4:-) (TestSM:Test Sales)",
                 "TestM:Commands", "TrafficM:Traffic", "HelpM:Help AboutM:About"}));
    }

    void labelsAreBuddiesOfTheirBoxes_data() {
        // window is an index into CreationOrder. It is needed since a name like Label1 occurs in
        // several windows.
        QTest::addColumn<int>("window");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("box");
        QTest::newRow("Port") << 0 << "Label4"
                              << "PortNum";
        QTest::newRow("Quantity") << 0 << "QuantityLbl"
                                  << "QuantityFld";
        QTest::newRow("Sum") << 0 << "SumLbl"
                             << "SumFld";
        QTest::newRow("Command") << 1 << "Label1"
                                 << "CmdBox";
        QTest::newRow("Data") << 1 << "Label2"
                              << "DataBox";
        QTest::newRow("Answer") << 1 << "Label3"
                                << "AnswerBox";
        QTest::newRow("Operator") << 4 << "Label1"
                                  << "OperNmb";
        QTest::newRow("Operator password") << 4 << "Label2"
                                           << "OperP";
        QTest::newRow("Logo password") << 6 << "Label1"
                                       << "PwdBox";
        QTest::newRow("Count") << 7 << "Label1"
                               << "CntBox";
    }
    void labelsAreBuddiesOfTheirBoxes() {
        QFETCH(int, window);
        QFETCH(QString, label);
        QFETCH(QString, box);
        QWidget* w = fx->windows->CreationOrder.at(window);
        auto* l = w->findChild<QLabel*>(label);
        QVERIFY(l);
        QVERIFY(l->buddy());
        QCOMPARE(l->buddy()->objectName(), box);
    }

    // Every caption fits its control with the fonts in use.
    void noTextIsClipped() {
        for (QWidget* w : fx->windows->CreationOrder) {
            w->show();
            // Sizes and positions are settled by the layout when the window appears, so they are
            // read after it is exposed.
            QVERIFY(QTest::qWaitForWindowExposed(w));
            const auto children = w->findChildren<QWidget*>();
            for (QWidget* c : children) {
                if (!c->isVisible())
                    continue;
                const bool hasCaption = qobject_cast<QLabel*>(c) ||
                                        qobject_cast<QAbstractButton*>(c) ||
                                        qobject_cast<QComboBox*>(c);
                if (!hasCaption)
                    continue;
                // minimumSizeHint is the least size at which the control shows its text, taken
                // from the current font and style.
                QVERIFY2(c->width() >= c->minimumSizeHint().width() &&
                             c->height() >= c->minimumSizeHint().height(),
                         qPrintable(w->objectName() + '/' + c->objectName()));
                // A control that is large enough can still stick out. Its rectangle is moved to
                // window coordinates and has to lie inside the window.
                QVERIFY2(w->rect().contains(QRect(c->mapTo(w, QPoint(0, 0)), c->size())),
                         qPrintable(w->objectName() + '/' + c->objectName()));
            }
            w->hide();
        }
        // The longer caption of the Connect button fits as well.
        QVERIFY(form->ConnectBt->width() >=
                form->ConnectBt->fontMetrics().horizontalAdvance("Disconnect"));

        // The article grid's captions, six-digit PLUs, and prices up to 9999999.99 (which
        // single precision shows as 10000000.00).
        form->show();
        // Single precision has steps of 1/64 just above 131072 (2 to the 17th), so a price of
        // 131072.01 or 131072.02 is held as 131072.015625 and shown as 131072.02.
        fx->table.Grow(1, {"12", "\xC0", "1", "131072.02", "0.000", "Bread"});
        // Between 8388608 and 16777216 the steps are 1, so 9999999.99 becomes 10000000 and needs
        // eleven characters, one more than it was typed with. The six-digit PLU is the wide case
        // for the other column.
        fx->table.Grow(2, {"123456", "\xC0", "1", "10000000.00", "0.000", "Milk"});
        // Lets the view take in the new rows before its columns are measured.
        QCoreApplication::processEvents();
        QHeaderView* header = form->ArtTable->horizontalHeader();
        for (int c = 0; c < header->count(); ++c)
            QVERIFY2(HeaderShowsWhole(header, c),
                     qPrintable(header->model()->headerData(c, Qt::Horizontal).toString()));
        QVERIFY(ColumnShowsWhole(form->ArtTable, ArtTableModel::PluCol));
        QVERIFY(ColumnShowsWhole(form->ArtTable, ArtTableModel::PriceCol));
    }

    // --version and --help are answered before the application object; Qt's own options are
    // left to Qt, and nothing after "--" is an option.
    void startText_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("firstLine"); // empty: the program starts
        const QByteArray usage = "Usage: fptest [QT-OPTION]...";
        QTest::newRow("version") << QStringList{"--version"}
                                 << "fptest (fptest) " + QByteArray(ProgramVersion());
        // -platform takes a value, so the search has to go past both words to reach --help.
        QTest::newRow("help after Qt's options")
            << QStringList{"-platform", "offscreen", "--help"} << usage;
        QTest::newRow("-h") << QStringList{"-h"} << usage;
        QTest::newRow("nothing") << QStringList{} << QByteArray();
        QTest::newRow("Qt's options only") << QStringList{"-style", "Fusion"} << QByteArray();
        QTest::newRow("after --") << QStringList{"--", "--version"} << QByteArray();
        // Options are matched as whole words, not by their beginning.
        QTest::newRow("a longer word") << QStringList{"--versions"} << QByteArray();
    }
    void startText() {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, firstLine);
        // argv[0] is the program's name, as main would get it. bytes owns the characters that argv
        // points to, so it has to stay alive and unchanged until StartText returns.
        QList<QByteArray> bytes{"fptest"};
        for (const QString& arg : args)
            bytes << arg.toUtf8();
        std::vector<const char*> argv;
        for (const QByteArray& b : bytes)
            argv.push_back(b.constData());
        // argv has no null pointer at its end, unlike the one of main, so StartText has to go by
        // the count.
        const std::optional<QByteArray> text = StartText(int(argv.size()), argv.data());
        // An empty firstLine stands for no text at all: the optional is then without a value and
        // the program would start.
        QCOMPARE(text.has_value(), !firstLine.isEmpty());
        if (text) {
            QCOMPARE(text->left(text->indexOf('\n')), firstLine);
            QVERIFY(text->endsWith('\n'));
        }
    }

private:
    std::unique_ptr<AppFixture> fx;
    // Borrowed from fx, which holds the windows: valid from init until cleanup.
    TForm1* form = nullptr;
};

FPTEST_APP_MAIN(StartUpTest)
#include "start_up_test.moc"
