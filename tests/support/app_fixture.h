#pragma once

#include "app/app_context.h"
#include "app/app_link_hooks.h"
#include "articles/art_table_model.h"
#include "base/operator_state.h"
#include "base/program_settings.h"
#include "base/run_control.h"
#include "link/link_clock.h"
#include "link/printer_link.h"
#include "sim/sim_channel.h"
#include "sim/sim_engine.h"
#include "support/fake_channel.h"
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

// The program's state and windows, made as main() makes them, with recorded prompts and hooks,
// over the in-process printer (engine, simChannel) or over a line with no printer behind it
// (fakeChannel), on a virtual clock. The port list's devices are /dev/test-com1 .. 8.
struct AppFixture {
    enum Line { InProcessPrinter, NoPrinter };

    explicit AppFixture(Line line = InProcessPrinter) : AppFixture(nullptr, nullptr, line, {}) {}
    // Over another line and clock (a real device); com1Device is the device of "Com1".
    AppFixture(SerialChannel& channel, LinkClock& lineClock, const QString& com1Device)
        : AppFixture(&channel, &lineClock, InProcessPrinter, com1Device) {}
    ~AppFixture() {
        appHooks.Attach(nullptr);
        windows.reset();
    }
    AppFixture(const AppFixture&) = delete;
    AppFixture& operator=(const AppFixture&) = delete;

    static ProgramSettings TestSettings(const QString& com1Device) {
        ProgramSettings s;
        s.DefaultPassword = "4927";
        for (int i = 1; i <= 8; ++i)
            s.PortDevices << QStringLiteral("/dev/test-com%1").arg(i);
        if (!com1Device.isEmpty())
            s.PortDevices[0] = com1Device;
        return s;
    }

    VirtualClock clock;
    SimEngine engine;
    SimChannel simChannel{engine, clock};
    FakeChannel fakeChannel{clock};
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

private:
    AppFixture(SerialChannel* channel, LinkClock* lineClock, Line line, const QString& com1Device)
        : settings(TestSettings(com1Device)), appHooks(prompts),
          link(channel                    ? *channel
               : line == InProcessPrinter ? static_cast<SerialChannel&>(simChannel)
                                          : static_cast<SerialChannel&>(fakeChannel),
               lineClock ? *lineClock : clock, hooks, settings.PortDevices),
          operators(settings.DefaultPassword), context{link,    run,      table,
                                                       prompts, settings, operators} {
        hooks.app = &appHooks;
        windows = std::make_unique<AppWindows>();
        CreateWindows(context, *windows);
        appHooks.Attach(windows.get());
    }
};
