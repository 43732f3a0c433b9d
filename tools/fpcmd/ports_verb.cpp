// fpcmd ports [--json]: the serial ports the system has, and which port list entry opens each.
#include "verbs.h"

#include "base/program_settings.h"
#include "command_line.h"
#include "link/port_inventory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One port as a JSON object. The entries are indexes from 0 while the names count from 1, so index
// 2 is written as "Com3".
QByteArray PortJson(const SerialPortEntry& port, const QList<int>& entries) {
    QJsonArray names;
    for (const int entry : entries)
        names.append(QStringLiteral("Com%1").arg(entry + 1));
    // A detail the system does not give becomes null instead of an empty string, so a reader finds
    // the same seven keys for every port.
    const auto textOrNull = [](const QString& text) {
        return text.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
    };
    const QJsonObject object{
        {QStringLiteral("device"), port.device},
        {QStringLiteral("byId"), textOrNull(port.byId)},
        {QStringLiteral("description"), textOrNull(port.description)},
        {QStringLiteral("manufacturer"), textOrNull(port.manufacturer)},
        {QStringLiteral("serialNumber"), textOrNull(port.serialNumber)},
        {QStringLiteral("usb"), textOrNull(port.UsbIds())},
        {QStringLiteral("entries"), names},
    };
    // The compact form has no line breaks, which is what keeps the output at one object a line.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Details that are empty are left out along with their label, and the colon goes too when none is
// left. A port with description "Adapter" and serial "A1" reads "DEVICE: Adapter; serial A1".
QByteArray PortText(const SerialPortEntry& port, const QList<int>& entries) {
    QStringList parts;
    if (!port.description.isEmpty())
        parts << port.description;
    if (!port.manufacturer.isEmpty())
        parts << QStringLiteral("maker %1").arg(port.manufacturer);
    if (!port.serialNumber.isEmpty())
        parts << QStringLiteral("serial %1").arg(port.serialNumber);
    if (!port.UsbIds().isEmpty())
        parts << QStringLiteral("USB %1").arg(port.UsbIds());
    if (!port.byId.isEmpty())
        parts << port.byId;
    QString line = port.device;
    if (!entries.isEmpty())
        line += QStringLiteral(" (%1)").arg(PortEntriesText(entries));
    if (!parts.isEmpty())
        line += QStringLiteral(": ") + parts.join(QStringLiteral("; "));
    return line.toUtf8();
}

// Ends at the first line that cannot be written, since whoever reads the list would get it with a
// gap. Having no port is not a failure: standard output stays empty, the message goes to standard
// error and the exit code is 0.
int ListPorts(const QStringList& portDevices, bool json) {
    const QList<SerialPortEntry> ports = SystemPortInventory().Ports();
    for (const SerialPortEntry& port : ports) {
        const QList<int> entries = PortEntriesOf(port, portDevices);
        if (!WriteLine(stdout, json ? PortJson(port, entries) : PortText(port, entries)))
            return OutputLost();
    }
    if (ports.isEmpty())
        Message(QStringLiteral("the system has no serial port."));
    return ExitOk;
}

// The JSON form can be asked for in the options or after the verb, and repeating it changes
// nothing; any other word is refused.
VerbCall ParsePorts(const QStringList& words, const FpcmdEnv& env) {
    bool json = env.options.json;
    for (const QString& word : words.mid(1)) {
        if (word != QLatin1String("--json"))
            return VerbCall::Refuse(
                UsageError(QStringLiteral("ports takes only --json, not '%1'").arg(word)));
        json = true;
    }
    // Copied so that the call holds its own list and does not depend on the environment passed in
    // here.
    const QStringList devices = env.settings.PortDevices;
    return VerbCall::Run([devices, json](PrinterLink&) { return ListPorts(devices, json); });
}

QString PortsHelp() {
    return QStringLiteral(
        "Serial ports:\n"
        "  ports [--json]\n"
        "             lists the serial ports the system has, one a line: the device, the\n"
        "             port list entries (Com1 ..) that open it, its description, maker,\n"
        "             serial number, USB vendor:product and its stable\n"
        "             /dev/serial/by-id name; --json gives a JSON object a port\n");
}

} // namespace

const Verb PortsVerb{
    QStringLiteral("ports"), {QStringLiteral("ports [--json]")}, ParsePorts, false, PortsHelp};
