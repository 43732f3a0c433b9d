#pragma once

#include <QList>

class ArtTableModel;
struct OperatorState;
class PrinterLink;
class Prompts;
class RunControl;
class TAboutDlg;
class TCommandFrm;
class TForm1;
class TFillFM;
class TLogoDlg;
class TMemForm;
class TOperatorDlg;
class TPortsDlg;
class TPwdDialog;
class TStatusDlg;
class TTrafficForm;
class QWidget;
struct ProgramSettings;

// The program-wide state, created once at start and handed to every window by reference.
struct AppContext {
    PrinterLink& link;
    RunControl& run;
    ArtTableModel& table;
    Prompts& prompts;
    const ProgramSettings& settings;
    OperatorState& operators;
};

// The windows, created once at start in a fixed order. The main window owns the others and
// is deleted with this object.
class AppWindows {
public:
    AppWindows() = default;
    AppWindows(const AppWindows&) = delete;
    AppWindows& operator=(const AppWindows&) = delete;
    ~AppWindows();

    TForm1* Form1 = nullptr;
    TCommandFrm* CommandFrm = nullptr;
    TStatusDlg* StatusDlg = nullptr;
    // Created in this order after the three above: PwdDialog, OperatorDlg, MemForm, LogoDlg,
    // FillFM (each as its part is built), AboutDlg, PortsDlg.
    TPwdDialog* PwdDialog = nullptr;
    TOperatorDlg* OperatorDlg = nullptr;
    TMemForm* MemForm = nullptr;
    TLogoDlg* LogoDlg = nullptr;
    TFillFM* FillFM = nullptr;
    // Help → About.
    TAboutDlg* AboutDlg = nullptr;
    // The Ports dialog (the connection panel's "Ports…"), created last.
    TPortsDlg* PortsDlg = nullptr;
    // The traffic window: made when first opened (menu "Traffic"), owned by the main window.
    TTrafficForm* Traffic = nullptr;

    // Every window in the order it was created.
    QList<QWidget*> CreationOrder;
};

// Creates the windows in their order; the first is the main window.
void CreateWindows(AppContext& context, AppWindows& windows);
