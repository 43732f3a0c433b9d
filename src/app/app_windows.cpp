/*
 * Creates the program's windows at start and takes them down at the end. The main window comes
 * first because it is the parent of all the others, and deleting it deletes them too. Each window
 * is appended to CreationOrder as soon as it exists, so the list follows the order of the
 * statements.
 */
#include "app_context.h"

#include "about_dialog.h"
#include "command_console.h"
#include "main_window.h"

#include "base/program_settings.h"
#include "link/port_inventory.h"
#include "link/ports_dialog.h"
#include "link/status_dialog.h"
#include "sales/operator_dialog.h"
#include "sales/password_dialog.h"
#include "service/fill_dialog.h"
#include "service/logo_dialog.h"
#include "service/mem_form.h"

AppWindows::~AppWindows() {
    // The main window owns the dialogs.
    TForm1* form = Form1;
    // The pointers are cleared before the delete, so code that runs while the windows are being
    // destroyed and tests them finds null instead of a half-destroyed window.
    Form1 = nullptr;
    CommandFrm = nullptr;
    StatusDlg = nullptr;
    PwdDialog = nullptr;
    OperatorDlg = nullptr;
    MemForm = nullptr;
    LogoDlg = nullptr;
    FillFM = nullptr;
    AboutDlg = nullptr;
    PortsDlg = nullptr;
    Traffic = nullptr;
    CreationOrder.clear();
    delete form;
}

void CreateWindows(AppContext& context, AppWindows& windows) {
    // The windows object is passed on while its other pointers are still null, so this constructor
    // can't use the other windows yet.
    windows.Form1 = new TForm1(context, windows);
    windows.CreationOrder << windows.Form1;
    windows.CommandFrm = new TCommandFrm(context, windows, windows.Form1);
    windows.CreationOrder << windows.CommandFrm;
    windows.StatusDlg = new TStatusDlg(context.link, windows.Form1);
    windows.CreationOrder << windows.StatusDlg;
    windows.PwdDialog = new TPwdDialog(context.operators, windows.Form1);
    windows.CreationOrder << windows.PwdDialog;
    windows.OperatorDlg = new TOperatorDlg(context.operators, windows.Form1);
    windows.CreationOrder << windows.OperatorDlg;
    windows.MemForm = new TMemForm(context.link, context.run, context.prompts, windows.Form1);
    windows.CreationOrder << windows.MemForm;
    windows.LogoDlg = new TLogoDlg(context.link, context.run, context.prompts, windows.Form1);
    windows.CreationOrder << windows.LogoDlg;
    windows.FillFM =
        new TFillFM(context.link, context.run, context.prompts, context.operators, windows.Form1);
    windows.CreationOrder << windows.FillFM;
    windows.AboutDlg = new TAboutDlg(OpenProgramSettings()->fileName(), windows.Form1);
    windows.CreationOrder << windows.AboutDlg;
    // Static, so the inventory outlives this call and stays valid should the dialog keep a
    // reference to it.
    static const SystemPortInventory systemPorts;
    windows.PortsDlg =
        new TPortsDlg(systemPorts, context.prompts, ProgramSettingsPath(), windows.Form1);
    windows.CreationOrder << windows.PortsDlg;
}
