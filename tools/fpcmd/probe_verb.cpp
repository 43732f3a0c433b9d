// fpcmd probe [-p PORT]... [--all] [--json]: finds the printer by a status request on each port
// at each line speed.
#include "verbs.h"

#include "base/program_settings.h"
#include "command_line.h"
#include "link/port_inventory.h"
#include "link/port_names.h"
#include "link/port_probe.h"
#include "link/qt_serial_channel.h"
#include "link/trace_text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// What the parsed words ask for, with the port names already turned into devices; it is copied
// into the call, so it owns all it holds.
struct ProbeRequest {
    QStringList devices;
    QStringList portDevices; // the settings' devices of Com1 ..
    bool all = false;
    bool json = false;
};

// Two upper-case digits a byte with a space between: the bytes 128 and 10 give "80 0A". The zero
// padding keeps every byte at the same width.
QString StatusHex(const Frame::Status& status) {
    QStringList bytes;
    for (const quint8 b : status)
        bytes << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return bytes.join(QLatin1Char(' '));
}

// Five keys are there for every port, with null for an error or speed there is none of. The status
// and bits keys are added only when a printer answered, so a reader must not expect them
// otherwise.
QByteArray ProbeJson(const PortProbe& port, const QList<int>& entries) {
    QJsonArray names;
    for (const int entry : entries)
        names.append(QStringLiteral("Com%1").arg(entry + 1));
    QJsonArray tried;
    for (const qint32 speed : port.speedsTried)
        tried.append(speed);
    QJsonObject object{
        {QStringLiteral("device"), port.device},
        {QStringLiteral("entries"), names},
        {QStringLiteral("error"),
         port.openError.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(port.openError)},
        {QStringLiteral("speedsTried"), tried},
        {QStringLiteral("speed"),
         port.Answered() ? QJsonValue(port.speed) : QJsonValue(QJsonValue::Null)},
    };
    if (port.Answered()) {
        QJsonArray status;
        // The bytes go out as plain numbers from 0 to 255, unlike the hexadecimal digits of the
        // text form.
        for (const quint8 b : port.status)
            status.append(int(b));
        object.insert(QStringLiteral("status"), status);
        object.insert(QStringLiteral("bits"),
                      QJsonArray::fromStringList(StatusBitNames(port.status.data())));
    }
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// One line in one of three forms. An open error is looked at first, then an answer; what remains
// is a port that gave no answer, listed with the speeds that were tried.
QByteArray ProbeText(const PortProbe& port, const QList<int>& entries) {
    QString line = port.device;
    if (!entries.isEmpty())
        line += QStringLiteral(" (%1)").arg(PortEntriesText(entries));
    if (!port.openError.isEmpty())
        return (line + QStringLiteral(": cannot be opened: ") + port.openError).toUtf8();
    if (port.Answered()) {
        line += QStringLiteral(": printer answered at %1 bit/s, status %2")
                    .arg(port.speed)
                    .arg(StatusHex(port.status));
        const QStringList bits = StatusBitNames(port.status.data());
        if (!bits.isEmpty())
            line += QStringLiteral(": ") + bits.join(QStringLiteral(", "));
        return line.toUtf8();
    }
    QStringList speeds;
    for (const qint32 speed : port.speedsTried)
        speeds << QString::number(speed);
    return (line + QStringLiteral(": no answer at %1 bit/s").arg(speeds.join(QStringLiteral(", "))))
        .toUtf8();
}

// Talks through a channel of its own and takes only the clock from the link. The progress total is
// ports times speeds, so two ports at four speeds give 8; that is an upper limit, as the run can
// stop at the first printer and skips ports that cannot be opened.
int Probe(LinkClock& clock, const ProbeRequest& request) {
    QtSerialChannel channel(clock);
    RunTerminal terminal(QStringLiteral("requests sent:"),
                         request.devices.size() * qint64(ProbeSpeeds.size()));
    // The report callback returns nothing and so cannot stop the probing. The flag holds back the
    // lines after the first one lost, and the loss is reported once the probing is over.
    bool outputLost = false;
    const auto report = [&](const PortProbe& port) {
        // Only the device is filled in, because a probe result carries no other detail of the
        // port; the entries are therefore found from the device alone.
        const SerialPortEntry entry{port.device, {}, {}, {}, {}, 0, 0};
        const QList<int> entries = PortEntriesOf(entry, request.portDevices);
        if (!outputLost &&
            !WriteLine(stdout, request.json ? ProbeJson(port, entries) : ProbeText(port, entries)))
            outputLost = true;
    };
    const ProbeResult result =
        ProbePorts(channel, clock, request.devices, request.all, terminal.Observer(), report);
    terminal.End();
    // Lost output comes before the other outcomes: a reader who missed a line cannot rely on the
    // rest, whether or not a printer was found.
    if (outputLost)
        return OutputLost();
    // Checked before the search for an answer, so a run that was cancelled exits with 130 even if
    // a printer had answered by then.
    if (result.cancelled) {
        Message(QStringLiteral("interrupted after %1 of %2 ports.")
                    .arg(result.ports.size())
                    .arg(request.devices.size()));
        return ExitInterrupted;
    }
    if (!result.Found()) {
        Message(QStringLiteral("no printer answered."));
        return ExitFailed;
    }
    return ExitOk;
}

// Gathers the ports in the order they were named, a port from the options first and then each -p
// after the verb, and turns them into devices before anything is opened.
VerbCall ParseProbe(const QStringList& words, const FpcmdEnv& env) {
    ProbeRequest request;
    request.json = env.options.json;
    request.portDevices = env.settings.PortDevices;
    QStringList ports;
    // A port in the options counts only when it was given. Otherwise the list stays empty, which
    // is what selects all the system's ports below.
    if (env.options.portGiven)
        ports << env.options.port;
    for (qsizetype i = 1; i < words.size(); ++i) {
        const QString& word = words[i];
        if (word == QLatin1String("--all")) {
            request.all = true;
        } else if (word == QLatin1String("--json")) {
            request.json = true;
        } else if (word == QLatin1String("-p")) {
            if (i + 1 >= words.size() || words[i + 1].isEmpty())
                return VerbCall::Refuse(UsageError(QStringLiteral("-p needs a port")));
            // Steps over the port name as well, so that the loop does not take it for the next
            // word.
            ports << words[++i];
        } else {
            return VerbCall::Refuse(UsageError(
                QStringLiteral("probe takes -p PORT, --all and --json, not '%1'").arg(word)));
        }
    }
    // A port list entry such as Com1 is looked up in the settings, where its index is 0; any other
    // name is taken as the device itself.
    for (const QString& port : ports) {
        const int entry = PortEntryIndex(port);
        request.devices << (entry >= 0 ? request.portDevices.value(entry) : port);
    }
    // Tests the names as typed: the system's ports are searched only when no port was named at
    // all.
    if (ports.isEmpty()) {
        request.devices = DevicePaths(SystemPortInventory().Ports());
        if (request.devices.isEmpty()) {
            Message(QStringLiteral("the system has no serial port; name one with -p PORT."));
            return VerbCall::Refuse(ExitFailed);
        }
    }
    // Done after the mapping, because Com1 and the device behind it are different words for one
    // port. The first place is kept, so the order asked for stands, and the progress total counts
    // the port once.
    request.devices.removeDuplicates();
    // The request is copied into the call. Of the link only the clock is used; the probing opens
    // the ports itself.
    return VerbCall::Run([request](PrinterLink& link) { return Probe(link.Clock(), request); });
}

QString ProbeHelp() {
    return QStringLiteral(
        "Finding the printer:\n"
        "  probe [-p PORT]... [--all] [--json]\n"
        "             sends one status request (74) on each port (the -p ports in their\n"
        "             order, else every port of 'ports') at 19200, 115200, 57600 and 9600\n"
        "             bit/s, one attempt each with a 300 ms time-out, and prints a line a\n"
        "             port: the speed and status bits of the printer that answered, the\n"
        "             speeds that got no answer, or why the port cannot be opened (it is\n"
        "             skipped). Stops at the first printer unless --all; --json gives a\n"
        "             JSON object a port. Exit 0 when a printer answered, 1 when none did,\n"
        "             130 SIGINT or SIGTERM, taken between requests\n");
}

} // namespace

const Verb ProbeVerb{QStringLiteral("probe"),
                     {QStringLiteral("probe [-p PORT]... [--all] [--json]")},
                     ParseProbe,
                     false,
                     ProbeHelp};
