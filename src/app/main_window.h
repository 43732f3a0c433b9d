#pragma once

#include "app_context.h"
#include "articles/article_file_handlers.h"
#include "service/fill_menu_handlers.h"
#include "service/sales_run_handler.h"

#include <QMainWindow>
#include <QTimer>

class ArticlePrinterHandlers;
class IndicatorShape;
class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;
class SalesPanel;

// The main window: connection panel, article table, sales panel and the menu bar.
// Its controls are public for the tests, which reach in; the handlers get theirs handed in.
class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    TForm1(AppContext& context, AppWindows& windows, QWidget* parent = nullptr);

    // The show handler: start choices of the lists, the total and the table header.
    void FormShow();
    // The link closed the port because the device vanished: back to the disconnected look.
    void PortLost();
    // A command is on its way to the printer (true) or has ended (false): while one is in
    // flight the port cannot be connected or disconnected.
    void SetCommandInFlight(bool inFlight);
    // The main window's client area (everything below the menu bar), in screen coordinates.
    QRect ClientRectOnScreen() const;

    bool PortConnected = false;

    // Connection panel
    QFrame* Panel1 = nullptr;
    QLabel* Label4 = nullptr;
    QComboBox* PortNum = nullptr;
    QPushButton* PortsBt = nullptr; // "Ports…": the Ports dialog
    QComboBox* BaudsList = nullptr;
    QPushButton* ConnectBt = nullptr;
    IndicatorShape* Shape1 = nullptr;
    QPushButton* CancelBt = nullptr;
    QPushButton* RefreshBt = nullptr;

    QTableView* ArtTable = nullptr;

    // The sales panel with its handlers. ArtCnt is its label, also written by the article
    // transfers.
    SalesPanel* Panel2 = nullptr;
    QLabel* ArtCnt = nullptr;

    // Menu bar
    QMenu* ArticlesM = nullptr;
    QAction* LoadM = nullptr;
    QAction* SaveM = nullptr;
    QAction* N1 = nullptr;
    QAction* StoreM = nullptr;
    QAction* ReadfromPrinter1 = nullptr;
    QMenu* ServiceM = nullptr;
    QAction* OperatorM = nullptr;
    QAction* LoadLogoM = nullptr;
    QAction* N2 = nullptr;
    QAction* ReadFMM = nullptr;
    QAction* ReadCodeMM = nullptr;
    QAction* N3 = nullptr;
    QAction* ResetsM = nullptr;
    QAction* ClosuresM = nullptr;
    QAction* N4 = nullptr;
    QAction* TestSM = nullptr;
    QAction* TestM = nullptr;
    QAction* TrafficM = nullptr;
    QMenu* HelpM = nullptr;
    QAction* AboutM = nullptr;

    static const QColor DisconnectedFill; // green
    static const QColor ConnectedFill;    // lime

public slots:
    void ConnectBtClick();
    // Opens the Ports dialog; after OK the port list opens the new devices at once, and the
    // entry and speed where the search found the printer are chosen.
    void PortsBtClick();
    void TestMClick();
    void LoadMClick();
    void SaveMClick();
    void OperatorMClick();
    void StoreMClick();
    void ReadfromPrinter1Click();
    void LoadLogoMClick();
    void ReadFMMClick();
    void ReadCodeMMClick();
    void ResetsMClick();
    void ClosuresMClick();
    void TestSMClick();
    // Opens the traffic window (not modal), making it the first time.
    void TrafficMClick();
    // Shows the About box over the main window.
    void AboutMClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildConnectionPanel();
    void BuildMenu();
    void ShowDisconnected();
    // Each port list entry tells the device it opens.
    void ShowPortDevices();
    // Closes the window once no action holds the guard any more.
    void RetryClose();

    AppContext& context_;
    AppWindows& windows_;
    ArticleFileHandlers fileHandlers_;
    // Send, read and the Delete key on the grid (a child of the window).
    ArticlePrinterHandlers* printerHandlers_ = nullptr;
    FillMenuHandlers fillHandlers_;
    TestSalesHandler testSalesHandler_;
    // Runs while a close waits for the action under way to end.
    QTimer closeRetry_;
};
