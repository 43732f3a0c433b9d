/*
 * Builds the main window and turns its buttons and menu entries into calls on the shared link, the
 * handlers and the dialogs. The constructor works in a fixed order, because later parts are handed
 * controls that earlier ones made. Most menu slots just pass the click on; the connection state is
 * kept here, in one flag that changes together with the button text and the indicator. Closing,
 * the Ports dialog, the console and the lost-port message all consult the shared run state, since
 * an action can still be under way while the window receives events.
 */
#include "main_window.h"

#include "about_dialog.h"
#include "app_link_hooks.h"
#include "app_look.h"
#include "base/prompts.h"
#include "command_console.h"
#include "indicator_shape.h"
#include "uikit/accessible_values.h"
#include "uikit/control_labels.h"

#include "articles/art_grid.h"
#include "articles/art_table_model.h"
#include "articles/article_printer_handlers.h"
#include "base/program_settings.h"
#include "base/run_control.h"
#include "link/port_names.h"
#include "link/ports_dialog.h"
#include "link/printer_link.h"
#include "link/traffic_form.h"
#include "sales/operator_dialog.h"
#include "sales/sales_panel.h"
#include "service/fill_dialog.h"
#include "service/logo_dialog.h"
#include "service/mem_form.h"
#include "uikit/ui_scale.h"
#include "uikit/window_kit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

const QColor TForm1::DisconnectedFill(0, 128, 0);
const QColor TForm1::ConnectedFill(0, 255, 0);

namespace {

QFrame* MakePanel(const char* name, QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return panel;
}

QComboBox* MakeList(const char* name, const QStringList& items, QWidget* parent) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(false);
    list->addItems(items);
    return list;
}

QAction* MakeAction(QMenu* menu, const char* name, const QString& text) {
    QAction* action = menu->addAction(text);
    action->setObjectName(name);
    return action;
}

// A separator is an action too, so it can be named here and hidden later, as BuildMenu() does with
// N4.
QAction* MakeSeparator(QMenu* menu, const char* name) {
    QAction* action = menu->addSeparator();
    action->setObjectName(name);
    return action;
}

} // namespace

// The listed hints replace the default title bar set, which leaves out the minimise and maximise
// buttons. The handlers are built before any control exists. The lambda therefore captures the
// window and reads CancelBt only when called, which must not happen before BuildConnectionPanel()
// has made the button.
TForm1::TForm1(AppContext& context, AppWindows& windows, QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                              Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      context_(context), windows_(windows),
      fileHandlers_(context.table, context.prompts, context.run),
      fillHandlers_(context.link, context.run, context.prompts),
      testSalesHandler_(context.link, context.run, context.prompts, context.operators,
                        context.settings.TestSalesLog,
                        [this](bool on) { CancelBt->setEnabled(on); }) {
    setObjectName("Form1");
    closeRetry_.setInterval(50);
    connect(&closeRetry_, &QTimer::timeout, this, &TForm1::RetryClose);
    setWindowTitle("Fiscal printer KV4410R test");
    setWindowIcon(AppIcon());

    auto* client = new QWidget(this);
    client->setObjectName("ClientArea");
    auto* bands = new QVBoxLayout(client);
    bands->setContentsMargins(0, 0, 0, 0);
    bands->setSpacing(0);

    Panel1 = MakePanel("Panel1", client);
    // Has to run before Panel2->Attach() and the tab order below, which use the buttons it makes.
    BuildConnectionPanel();
    ArtTable = CreateArtGrid(context_.table, client);
    Panel2 = new SalesPanel(context_.link, context_.table, context_.run, context_.operators,
                            context_.prompts, client);
    // The label belongs to the sales panel; this is a second pointer to it, passed on to the
    // printer handlers below.
    ArtCnt = Panel2->ArtCnt;
    Panel2->Attach(ArtTable, RefreshBt, CancelBt);

    bands->addWidget(Panel1);
    bands->addWidget(ArtTable, 1);
    bands->addWidget(Panel2);
    setCentralWidget(client);

    // The menu bar adds to the window's height, so it must exist before the window is sized and
    // centred.
    BuildMenu();
    // Comes after the panels because it takes the count label, the Cancel button and the grid. As
    // a child of the window it is deleted by Qt.
    printerHandlers_ = new ArticlePrinterHandlers(context_.link, context_.table, context_.prompts,
                                                  context_.operators, context_.run, ArtCnt,
                                                  CancelBt, ArtTable, this);

    // The keyboard walks the window from top to bottom, left to right.
    const QList<QWidget*> order = {
        PortNum,         PortsBt,       BaudsList,           ConnectBt,     CancelBt,
        RefreshBt,       ArtTable,      Panel2->QuantityFld, Panel2->SelBt, Panel2->SumFld,
        Panel2->PayMode, Panel2->PayBt, Panel2->StornoType};
    // setTabOrder() links one pair at a time, so the chain is built from neighbours: 13 widgets
    // give 12 links. A control added to the window needs its place in the list above.
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // Fixed size: the designed client area, or more where the fonts need it.
    client->setFixedSize(QSize(Scaled(667), Scaled(444)).expandedTo(client->minimumSizeHint()));
    // Ties the window to the layout's size hint, so the user cannot resize it.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Gives the window its final size now, because the centring below reads width() and height().
    adjustSize();
    if (const QScreen* screen = this->screen()) {
        // The available area leaves out taskbars and docks. With an area 1920 wide starting at 0,
        // the centre is 959, and a window 667 wide goes to 959 - 333 = 626.
        const QRect desk = screen->availableGeometry();
        move(desk.center() - QPoint(width() / 2, height() / 2));
    }
}

void TForm1::BuildConnectionPanel() {
    Panel1->setMinimumHeight(Scaled(39));
    auto* row = new QHBoxLayout(Panel1);
    row->setContentsMargins(Scaled(8), 3, Scaled(8), 3);
    row->setSpacing(Scaled(8));

    PortNum = MakeList("PortNum", PortEntryNames(), Panel1);
    Label4 = MakeLabel("Label4", QStringLiteral("Port:"), PortNum, Panel1);
    NameList(PortNum, QStringLiteral("Port"));
    // Needs the filled port list, since it puts one tooltip on each entry.
    ShowPortDevices();
    PortsBt = MakeButton("PortsBt", QStringLiteral("Ports…"), Panel1);
    PortsBt->setToolTip(QStringLiteral("The serial ports, the device of each entry, and a "
                                       "search for the printer"));
    connect(PortsBt, &QPushButton::clicked, this, &TForm1::PortsBtClick);
    BaudsList = MakeList("BaudsList", LineSpeedNames(), Panel1);
    NameList(BaudsList, QStringLiteral("Speed"));

    // Made with the longer of its two texts so that the width measured from it fits both; the row
    // then keeps still when the text changes.
    ConnectBt = MakeButton("ConnectBt", QStringLiteral("Disconnect"), Panel1);
    ConnectBt->setMinimumWidth(ConnectBt->sizeHint().width());
    ConnectBt->setText(QStringLiteral("Connect"));
    connect(ConnectBt, &QPushButton::clicked, this, &TForm1::ConnectBtClick);

    // The outline keeps the darker green for good, so a connected indicator is a bright disc with
    // a dark rim.
    Shape1 = new IndicatorShape(Scaled(28), DisconnectedFill, DisconnectedFill, Panel1);
    Shape1->setObjectName("Shape1");
    Shape1->setAccessibleName(QStringLiteral("Connection indicator"));
    // Says in words what the colour shows, for screen readers; it has to change wherever the fill
    // changes.
    Shape1->setAccessibleDescription(QStringLiteral("not connected"));

    CancelBt = MakeButton("CancelBt", QStringLiteral("Cancel"), Panel1);
    // Off while there is nothing to cancel. The test sales handler switches it through the
    // callback from the constructor.
    CancelBt->setEnabled(false);
    RefreshBt = MakeButton("RefreshBt", QStringLiteral("Refresh"), Panel1);

    row->addWidget(Label4);
    row->addWidget(PortNum);
    row->addWidget(PortsBt);
    row->addWidget(BaudsList);
    row->addWidget(ConnectBt);
    row->addWidget(Shape1);
    row->addSpacing(Scaled(16));
    row->addWidget(CancelBt);
    row->addWidget(RefreshBt);
    row->addStretch(1);
}

void TForm1::BuildMenu() {
    // The first call to menuBar() creates the bar.
    QMenuBar* bar = menuBar();
    bar->setObjectName("MainMenu1");

    ArticlesM = bar->addMenu(QStringLiteral("Articles"));
    ArticlesM->setObjectName("ArticlesM");
    LoadM = MakeAction(ArticlesM, "LoadM", QStringLiteral("Load from File"));
    SaveM = MakeAction(ArticlesM, "SaveM", QStringLiteral("Save to File"));
    N1 = MakeSeparator(ArticlesM, "N1");
    StoreM = MakeAction(ArticlesM, "StoreM", QStringLiteral("Send to Printer"));
    ReadfromPrinter1 =
        MakeAction(ArticlesM, "ReadfromPrinter1", QStringLiteral("Read from Printer"));

    ServiceM = bar->addMenu(QStringLiteral("Service"));
    ServiceM->setObjectName("ServiceM");
    OperatorM = MakeAction(ServiceM, "OperatorM", QStringLiteral("Select Operator"));
    LoadLogoM = MakeAction(ServiceM, "LoadLogoM", QStringLiteral("Load Graphics Logo"));
    N2 = MakeSeparator(ServiceM, "N2");
    ReadFMM = MakeAction(ServiceM, "ReadFMM", QStringLiteral("Read Fiscal Memory"));
    ReadCodeMM = MakeAction(ServiceM, "ReadCodeMM", QStringLiteral("Read Code Memory"));
    N3 = MakeSeparator(ServiceM, "N3");
    ResetsM = MakeAction(ServiceM, "ResetsM", QStringLiteral("Make Resets"));
    ClosuresM = MakeAction(ServiceM, "ClosuresM", QStringLiteral("Make Closures"));
    // The test sales run is kept out of reach: its entry and separator stay hidden.
    N4 = MakeSeparator(ServiceM, "N4");
    N4->setVisible(false);
    TestSM = MakeAction(ServiceM, "TestSM", QStringLiteral("Test Sales"));
    TestSM->setVisible(false);

    TestM = bar->addAction(QStringLiteral("Commands"));
    TestM->setObjectName("TestM");
    // Beside "Commands", which opens the console at a click: every frame on the line.
    TrafficM = bar->addAction(QStringLiteral("Traffic"));
    TrafficM->setObjectName("TrafficM");
    HelpM = bar->addMenu(QStringLiteral("Help"));
    HelpM->setObjectName("HelpM");
    AboutM = MakeAction(HelpM, "AboutM", QStringLiteral("About"));

    connect(LoadM, &QAction::triggered, this, &TForm1::LoadMClick);
    connect(SaveM, &QAction::triggered, this, &TForm1::SaveMClick);
    connect(StoreM, &QAction::triggered, this, &TForm1::StoreMClick);
    connect(ReadfromPrinter1, &QAction::triggered, this, &TForm1::ReadfromPrinter1Click);
    connect(OperatorM, &QAction::triggered, this, &TForm1::OperatorMClick);
    connect(LoadLogoM, &QAction::triggered, this, &TForm1::LoadLogoMClick);
    connect(ReadFMM, &QAction::triggered, this, &TForm1::ReadFMMClick);
    connect(ReadCodeMM, &QAction::triggered, this, &TForm1::ReadCodeMMClick);
    connect(ResetsM, &QAction::triggered, this, &TForm1::ResetsMClick);
    connect(ClosuresM, &QAction::triggered, this, &TForm1::ClosuresMClick);
    connect(TestSM, &QAction::triggered, this, &TForm1::TestSMClick);
    connect(TestM, &QAction::triggered, this, &TForm1::TestMClick);
    connect(TrafficM, &QAction::triggered, this, &TForm1::TrafficMClick);
    connect(AboutM, &QAction::triggered, this, &TForm1::AboutMClick);
}

void TForm1::AboutMClick() {
    if (!windows_.AboutDlg)
        return;
    PlaceDialog(*windows_.AboutDlg, windows_);
    windows_.AboutDlg->exec();
}

void TForm1::TrafficMClick() {
    // Made on first use and kept in the shared set of windows, so later clicks find the same one.
    // Its parent is this window, which deletes it.
    if (!windows_.Traffic)
        windows_.Traffic = new TTrafficForm(context_.link, context_.prompts, this);
    // For a window that is already open show() changes nothing; the next two calls bring it to the
    // front and give it the keyboard.
    windows_.Traffic->show();
    windows_.Traffic->raise();
    windows_.Traffic->activateWindow();
}

void TForm1::FormShow() {
    // Both start choices are positions, not values: the first port and the second entry of
    // LineSpeedNames(). Reordering that list changes the speed the program starts with.
    PortNum->setCurrentIndex(0);
    BaudsList->setCurrentIndex(1);
    Panel2->FormShow();
    WriteArtHeader(context_.table);
}

void TForm1::showEvent(QShowEvent* event) {
    // A restore after minimising is spontaneous and must not put the user's port and speed back to
    // the start choices.
    if (!event->spontaneous())
        FormShow();
    QMainWindow::showEvent(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
    // Closing ends the program. A command or run still under way sits in a nested event loop:
    // it is asked to stop at its next step, and the window closes once it has let go.
    if (context_.run.Busy()) {
        // Asked once: the retries of the close are no second Cancel (which would stop the test
        // sales run at once).
        if (!context_.run.CancelRequested)
            context_.run.Cancel();
        // Refusing the close keeps the window and its controls alive for the action that still
        // uses them.
        event->ignore();
        // Starting a timer that already runs only begins its 50 ms again, so repeated clicks on
        // the close button do no harm.
        closeRetry_.start();
        return;
    }
    // Also ends a wait when the user closes the window by hand between two ticks.
    closeRetry_.stop();
    QMainWindow::closeEvent(event);
}

// Called every 50 ms while a close waits. If the action ends 120 ms after the click, the ticks at
// 50 and 100 find it busy and the one at 150 closes the window, passing through closeEvent()
// again.
void TForm1::RetryClose() {
    if (!context_.run.Busy()) {
        closeRetry_.stop();
        close();
    }
}

QRect TForm1::ClientRectOnScreen() const {
    const QWidget* client = centralWidget();
    // The client widget's own origin is mapped, so the rectangle begins below the title and menu
    // bars.
    return QRect(client->mapToGlobal(QPoint(0, 0)), client->size());
}

// Changes only the flag and the look. The port must already be closed: ConnectBtClick() closes it
// just before, and PortLost() is called after the link has done so.
void TForm1::ShowDisconnected() {
    PortConnected = false;
    ConnectBt->setText(QStringLiteral("Connect"));
    Shape1->SetFillColor(DisconnectedFill);
    Shape1->setAccessibleDescription(QStringLiteral("not connected"));
}

void TForm1::ConnectBtClick() {
    // One button serves both ways and the flag decides which. When opening fails, the flag and the
    // look stay as they were, so the next click tries again.
    if (PortConnected) {
        context_.link.ClosePort();
        ShowDisconnected();
        return;
    }
    // The port and speed are taken from the lists at every connection.
    if (context_.link.OpenPort(PortNum->currentIndex(), BaudsList->currentText())) {
        PortConnected = true;
        ConnectBt->setText(QStringLiteral("Disconnect"));
        Shape1->SetFillColor(ConnectedFill);
        Shape1->setAccessibleDescription(QStringLiteral("connected"));
    }
}

void TForm1::ShowPortDevices() {
    // value() gives an empty string past the end of the list, so an entry without a device simply
    // gets no tooltip.
    const QStringList& devices = context_.link.PortDevices();
    for (int i = 0; i < PortNum->count(); ++i)
        PortNum->setItemData(i, devices.value(i), Qt::ToolTipRole);
}

void TForm1::PortsBtClick() {
    // Held while the dialog is open, so the run state is busy until the new devices have been
    // taken over. A close of the main window has to wait for it too.
    ActionGuard guard(context_.run, context_.prompts);
    if (!guard || !windows_.PortsDlg)
        return;
    TPortsDlg& dialog = *windows_.PortsDlg;
    // Runs before each showing, so the dialog starts from the link's present devices and not from
    // edits cancelled earlier.
    dialog.Prepare(context_.link.PortDevices(), PortNum->currentIndex(), PortConnected);
    PlaceDialog(dialog, windows_);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The link must have the new devices first, because ShowPortDevices() reads them back from it.
    context_.link.SetPortDevices(dialog.PortDevices());
    ShowPortDevices();
    // A negative entry means there is no find to take over, and the port and speed then stay as
    // chosen.
    if (dialog.FoundEntry() >= 0) {
        PortNum->setCurrentIndex(dialog.FoundEntry());
        // The list is not editable, so this selects the entry with exactly this text, such as
        // "9600" for 9600. A speed not in the list leaves the choice unchanged.
        BaudsList->setCurrentText(QString::number(dialog.FoundSpeed()));
    }
}

void TForm1::PortLost() {
    // Must be worked out before ShowDisconnected(), which clears PortConnected. The Connect button
    // serves as the sign of a command in flight, because SetCommandInFlight() disables it for that
    // time.
    const bool idle = PortConnected && ConnectBt->isEnabled() && !context_.run.Busy();
    ShowDisconnected();
    // During a command or a run the link or the run tells of it. The message waits for the
    // event that brought the news to end.
    if (idle) {
        // The name is read now and copied into the lambda, since the devices or the port index may
        // have changed by the time the message appears. Passing the window as context drops the
        // message if the window is destroyed first.
        const QString device = context_.link.PortDevices().value(context_.link.PortIndex);
        QTimer::singleShot(0, this, [this, device] {
            context_.prompts.ErrorWithDetail(
                QStringLiteral("The serial port went away"),
                QStringLiteral("%1 is gone (the adapter unplugged?); the port was closed. "
                               "Plug it in again and press Connect.")
                    .arg(device));
        });
    }
}

void TForm1::SetCommandInFlight(bool inFlight) {
    // PortLost() reads this enabled state as well, so disabling the button for another reason
    // would also silence its message.
    ConnectBt->setEnabled(!inFlight);
}

void TForm1::TestMClick() {
    // A console closed while its command is still in flight cannot be shown again before the
    // command ends; neither can it start while a run holds the printer.
    if (context_.run.Busy()) {
        // A beep is the only reply, as no dialog should open over the action under way.
        context_.prompts.Beep();
        return;
    }
    if (windows_.CommandFrm)
        windows_.CommandFrm->exec();
}

// The two file commands work on the article table without the link; the two printer commands below
// go through the handlers made at the end of the constructor.
void TForm1::LoadMClick() {
    fileHandlers_.LoadMClick();
}
void TForm1::SaveMClick() {
    fileHandlers_.SaveMClick();
}
void TForm1::StoreMClick() {
    printerHandlers_->StoreMClick();
}
void TForm1::ReadfromPrinter1Click() {
    printerHandlers_->ReadfromPrinter1Click();
}

void TForm1::OperatorMClick() {
    if (windows_.OperatorDlg)
        windows_.OperatorDlg->SelectOperator();
}
// Resets and closures use the same dialog; the handler method called decides which of the two is
// meant.
void TForm1::ResetsMClick() {
    if (windows_.FillFM)
        fillHandlers_.ResetsMClick(*windows_.FillFM);
}
void TForm1::ClosuresMClick() {
    if (windows_.FillFM)
        fillHandlers_.ClosuresMClick(*windows_.FillFM);
}
// The handler has its link, run state and operators from the constructor, so nothing is passed
// here.
void TForm1::TestSMClick() {
    testSalesHandler_.TestSMClick();
}
// One window serves both kinds of dump, and the argument picks the memory to read.
void TForm1::ReadFMMClick() {
    if (windows_.MemForm)
        windows_.MemForm->Open(DumpSource::FiscalMemory);
}
void TForm1::ReadCodeMMClick() {
    if (windows_.MemForm)
        windows_.MemForm->Open(DumpSource::CodeMemory);
}
void TForm1::LoadLogoMClick() {
    if (windows_.LogoDlg)
        windows_.LogoDlg->exec();
}
