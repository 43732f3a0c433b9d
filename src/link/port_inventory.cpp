/*
 * Lists the system's serial ports and matches them to the port list entries of the settings. A
 * device can be written as its own path or as a by-id link to it, so paths go through
 * CanonicalDevicePath before they are compared. Ports uses that to give a port its link name, and
 * PortEntriesOf to find the entries that open a port.
 */
#include "port_inventory.h"

#include "port_names.h"

#include <QDir>
#include <QFileInfo>
#include <QSerialPortInfo>

#include <algorithm>

QString SerialPortEntry::UsbIds() const {
    if (vendorId == 0 && productId == 0)
        return {};
    // Base 16, padded to four digits, so product 0x23 reads 0023.
    return QStringLiteral("%1:%2")
        .arg(vendorId, 4, 16, QLatin1Char('0'))
        .arg(productId, 4, 16, QLatin1Char('0'));
}

QString CanonicalDevicePath(const QString& path) {
    // Empty stays empty, which callers test to skip an unset entry.
    if (path.isEmpty())
        return {};
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

QList<SerialPortEntry> SystemPortInventory::Ports() const {
    // The by-id links by the device each points at.
    QList<QPair<QString, QString>> links;
    const QDir byId(byIdFolder_);
    // QDir::System is needed because the links lead to device nodes, not regular files. Sorted by
    // name, the first link wins below when two point at one device.
    for (const QFileInfo& link : byId.entryInfoList(QDir::System | QDir::Files, QDir::Name))
        links.append({CanonicalDevicePath(link.absoluteFilePath()), link.absoluteFilePath()});

    QList<SerialPortEntry> ports;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialPortEntry port;
        port.device = info.systemLocation();
        port.description = info.description();
        port.manufacturer = info.manufacturer();
        port.serialNumber = info.serialNumber();
        if (info.hasVendorIdentifier())
            port.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            port.productId = info.productIdentifier();
        const QString canonical = CanonicalDevicePath(port.device);
        for (const auto& [target, name] : links) {
            if (target == canonical) {
                port.byId = name;
                break;
            }
        }
        ports.append(port);
    }
    // A plain string order: /dev/ttyUSB10 comes before /dev/ttyUSB2.
    std::sort(ports.begin(), ports.end(), [](const SerialPortEntry& a, const SerialPortEntry& b) {
        return a.device < b.device;
    });
    return ports;
}

QList<int> PortEntriesOf(const SerialPortEntry& port, const QStringList& portDevices) {
    const QString device = CanonicalDevicePath(port.device);
    const QString byId = CanonicalDevicePath(port.byId);
    QList<int> entries;
    // Several entries may name the same port, so the loop goes on after a match.
    for (int i = 0; i < portDevices.size(); ++i) {
        const QString setting = CanonicalDevicePath(portDevices[i]);
        if (setting.isEmpty())
            continue;
        if (setting == device || (!byId.isEmpty() && setting == byId))
            entries.append(i);
    }
    return entries;
}

QString PortEntriesText(const QList<int>& entries) {
    const QStringList names = PortEntryNames();
    QStringList texts;
    // An index outside the list adds an empty name instead of failing.
    for (const int entry : entries)
        texts << names.value(entry);
    return texts.join(QStringLiteral(", "));
}

QStringList DevicePaths(const QList<SerialPortEntry>& ports) {
    QStringList paths;
    for (const SerialPortEntry& port : ports)
        paths << port.device;
    return paths;
}
