#pragma once

#include "app/app_context.h"
#include "app/app_link_hooks.h"
#include "base/program_settings.h"

#include "articles/art_table_model.h"
#include "base/operator_state.h"
#include "base/run_control.h"
#include "link/link_clock.h"
#include "link/printer_link.h"
#include "support/recording_hooks.h"
#include "support/scripted_prompts.h"

#include <memory>

// Records what the link reports and passes the window-side hooks (Connect button, lost port)
// on to the program's own hooks, so the windows react as they do in the program.
class FixtureHooks : public RecordingHooks {
public:
    AppLinkHooks* app = nullptr;
    void SetConnectEnabled(bool enabled) override {
        RecordingHooks::SetConnectEnabled(enabled);
        if (app)
            app->SetConnectEnabled(enabled);
    }
    void PortLost() override {
        RecordingHooks::PortLost();
        if (app)
            app->PortLost();
    }
};

// The program's state and windows over a given channel, with recorded prompts and hooks.
struct AppFixture {
    // com1Device: the device of the entry "Com1" when not the test default.
    AppFixture(SerialChannel& channel, LinkClock& clock, const QString& com1Device = {})
        : settings(TestSettings(com1Device)), appHooks(prompts),
          link(channel, clock, hooks, settings.PortDevices),
          operators(settings.DefaultPassword), context{link,    run,      table,
                                                       prompts, settings, operators} {
        hooks.app = &appHooks;
        windows = std::make_unique<AppWindows>();
        CreateWindows(context, *windows);
        appHooks.Attach(windows.get());
    }
    ~AppFixture() {
        appHooks.Attach(nullptr);
        windows.reset();
    }

    static ProgramSettings TestSettings(const QString& com1Device) {
        ProgramSettings s;
        s.DefaultPassword = "4927";
        for (int i = 1; i <= 8; ++i)
            s.PortDevices << QStringLiteral("/dev/test-com%1").arg(i);
        if (!com1Device.isEmpty())
            s.PortDevices[0] = com1Device;
        return s;
    }

    ScriptedPrompts prompts;
    FixtureHooks hooks;
    ProgramSettings settings;
    AppLinkHooks appHooks;
    PrinterLink link;
    RunControl run;
    ArtTableModel table;
    OperatorState operators;
    AppContext context;
    std::unique_ptr<AppWindows> windows;
};
