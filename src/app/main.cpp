/*
 * Starts the program: it either writes a text asked for on the command line and ends, or builds
 * the shared objects, creates the windows over them and runs the event loop. The windows reach the
 * shared state through one context, and the link reports back through hooks attached to them.
 * Locals are destroyed in reverse order, so the hooks let go of the windows before the windows go.
 */
#include "app_context.h"
#include "app_link_hooks.h"
#include "app_look.h"
#include "fp_application.h"
#include "main_window.h"
#include "qt_prompts.h"
#include "start_options.h"

#include "articles/art_table_model.h"
#include "base/operator_state.h"
#include "base/program_settings.h"
#include "base/run_control.h"
#include "link/link_clock.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"

#include <cstdio>
#include <exception>

namespace {

// Keeps the link's hooks on the windows for as long as the windows live.
class HooksAttachment {
public:
    HooksAttachment(AppLinkHooks& hooks, AppWindows& windows) : hooks_(hooks) {
        hooks_.Attach(&windows);
    }
    ~HooksAttachment() { hooks_.Attach(nullptr); }

private:
    AppLinkHooks& hooks_;
};

} // namespace

int main(int argc, char** argv) {
    // Answered before the application object exists, so these options work without a display.
    if (const std::optional<QByteArray> text = StartText(argc, argv)) {
        std::fwrite(text->constData(), 1, size_t(text->size()), stdout);
        // Flushing here brings out a late write error, such as a full disk, while it can still
        // change the exit code.
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    }
    FpApplication app(argc, argv);
    // The application object is made before the try, because the message boxes in the handlers
    // below need it.
    try {
        ApplyAppLook(app);
        const ProgramSettings settings = ReadProgramSettings();

        // The shared state, one of each, handed to the windows by reference.
        QtPrompts prompts;
        AppLinkHooks hooks(prompts);
        SteadyClock clock;
        QtSerialChannel channel(clock);
        PrinterLink link(channel, clock, hooks, settings.PortDevices);
        RunControl run;
        ArtTableModel table;
        OperatorState operators(settings.DefaultPassword, settings.DefaultPasswordConverts);
        AppContext context{link, run, table, prompts, settings, operators};

        // Declared last, so the windows go before the state they use.
        AppWindows windows;
        CreateWindows(context, windows);
        // The prompts are made before the windows that use them, so the password dialog can only
        // be handed over now.
        prompts.SetPasswordDialog(windows.PwdDialog);
        HooksAttachment attachment(hooks, windows);

        windows.Form1->show();
        app.exec();
    } catch (const std::exception& e) {
        ShowExceptionMessage(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        ShowExceptionMessage(QStringLiteral("Unknown exception"));
    }
    return 0;
}
