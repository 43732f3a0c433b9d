#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One serial port the system knows, as the port list and the Ports dialog show it.
struct SerialPortEntry {
    QString device;       // the device path, e.g. /dev/ttyUSB0
    QString byId;         // its stable /dev/serial/by-id/... name; empty when there is none
    QString description;  // e.g. "USB-Serial Controller"
    QString manufacturer; // the maker the device reports
    QString serialNumber;
    quint16 vendorId = 0; // USB vendor and product, 0 when not a USB device
    quint16 productId = 0;

    // "067b:2303" for a USB device, else empty.
    QString UsbIds() const;
    // The name the settings keep for it: the by-id name when there is one (it survives
    // re-plugging into another socket), else the device.
    QString StableName() const { return byId.isEmpty() ? device : byId; }
};

// Which serial ports the system has. The real one asks the system; tests give a fixed list.
class PortInventory {
public:
    virtual ~PortInventory() = default;
    virtual QList<SerialPortEntry> Ports() const = 0;
};

// The system's serial ports (QSerialPortInfo), each with its /dev/serial/by-id name when the
// system made one.
class SystemPortInventory final : public PortInventory {
public:
    // byIdFolder: where the stable names are (a test points it at a folder of its own).
    explicit SystemPortInventory(QString byIdFolder = QStringLiteral("/dev/serial/by-id"))
        : byIdFolder_(std::move(byIdFolder)) {}
    QList<SerialPortEntry> Ports() const override;

private:
    QString byIdFolder_;
};

// A fixed list of ports.
class FixedPortInventory final : public PortInventory {
public:
    explicit FixedPortInventory(QList<SerialPortEntry> ports) : ports_(std::move(ports)) {}
    QList<SerialPortEntry> Ports() const override { return ports_; }

private:
    QList<SerialPortEntry> ports_;
};

// The path with its links resolved, so that a by-id link and its target compare equal; a path
// that does not resolve (the device is missing) stays as written, cleaned.
QString CanonicalDevicePath(const QString& path);
// The port list entries (0 is "Com1") whose device in portDevices is this port.
QList<int> PortEntriesOf(const SerialPortEntry& port, const QStringList& portDevices);
// "Com1, Com3" for those entries; empty when none.
QString PortEntriesText(const QList<int>& entries);
// The device paths of the ports, for messages.
QStringList DevicePaths(const QList<SerialPortEntry>& ports);
