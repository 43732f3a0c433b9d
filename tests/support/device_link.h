#pragma once

#include "link/link_clock.h"
#include "link/printer_link.h"
#include "link/qt_serial_channel.h"
#include "support/recording_hooks.h"

#include <QString>

// The link over the real serial channel to a device (fpsim's pseudo-terminal) on the steady
// clock, its user given by Hooks.
template <typename Hooks> struct DeviceLinkOf {
    SteadyClock clock;
    QtSerialChannel channel{clock};
    Hooks hooks;
    PrinterLink link;

    explicit DeviceLinkOf(const QString& device) : link(channel, clock, hooks, {device}) {}
    DeviceLinkOf(const DeviceLinkOf&) = delete;
    DeviceLinkOf& operator=(const DeviceLinkOf&) = delete;
    bool Open(const QString& speed = QStringLiteral("115200")) { return link.OpenPort(0, speed); }
};

// What the tests use: the link's reports recorded.
using DeviceLink = DeviceLinkOf<RecordingHooks>;
