#pragma once

#include "sim/unique_fd.h"

#include <QByteArray>
#include <QString>
#include <functional>

// The pseudo-terminal fpsim serves on, raw on both sides so that no byte is translated. fpsim
// keeps the slave side open too, so the terminal does not hang up between host connections, and
// watches the device for hosts opening and closing it.
class PseudoTerminal {
public:
    // False, with the reason, when the terminal or its watch cannot be set up.
    bool Open(QString* why);

    // The slave side's path, which hosts open.
    const QByteArray& Device() const { return device_; }
    // The master side (non-blocking): host bytes are read from it, answer bytes written to it.
    int Master() const { return master_.Get(); }
    // Readable when hosts have opened or closed the device.
    int Watch() const { return watch_.Get(); }

    // Hands each pending open (true) or close (false) of the device by a host to `event`.
    void ReadHostEvents(const std::function<void(bool opened)>& event);
    // No host is left: bytes it wrote that nobody read are dropped, as on a serial line, and the
    // exclusive mode a killed host could not clear (TIOCEXCL) is cleared; fpsim's own open keeps
    // the terminal, and so the mode, alive.
    void ForgetHost();

private:
    UniqueFd master_;
    UniqueFd slave_;
    UniqueFd watch_;
    QByteArray device_;
};

// The symbolic link fpsim keeps to its device (--link).
class DeviceLink {
public:
    DeviceLink() = default;
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;
    ~DeviceLink() { Remove(); }

    // Points `link` at `target`. A symbolic link already there is replaced; anything else is not
    // touched (false, with the reason).
    bool Place(const QString& link, const QByteArray& target, QString* why);
    // Removes the link only while it still points at the device.
    void Remove();

private:
    QString link_;
    QByteArray target_;
};
