/*
 * Asks devices for the printer's status at the speeds of ProbeSpeeds, over a link of its own whose
 * hooks show nothing. At each speed it opens the port, sends one status request, reads the outcome
 * and closes, until a speed answers, the port fails to open or the observer cancels. Results are
 * gathered in the order probed, and progress runs on a scale of four steps a device.
 */
#include "port_probe.h"

#include "base/command_codes.h"

#include <QCoreApplication>

namespace {

// The link's user during a probe: window events go on, every message is kept back.
class QuietHooks final : public LinkUiHooks {
public:
    // Keeps the window alive during the probe, so that a click on a cancel button can be handled.
    void ProcessEvents() override { QCoreApplication::processEvents(); }
    void SetConnectEnabled(bool) override {}
    void ShowError(const QString&) override {}
    void ShowStatusDialog() override {}
    void PortLost() override {}
};

} // namespace

const PortProbe* ProbeResult::Found() const {
    for (const PortProbe& port : ports) {
        if (port.Answered())
            return &port;
    }
    return nullptr;
}

ProbeResult ProbePorts(SerialChannel& channel, LinkClock& clock, const QStringList& devices,
                       bool all, const RunObserver& observer,
                       const std::function<void(const PortProbe&)>& portDone) {
    QuietHooks hooks;
    PrinterLink link(channel, clock, hooks, {});
    link.SetTimings(ProbeTimings);
    link.QuietMode = true;
    link.ClosePort();

    ProbeResult result;
    qint64 done = 0;
    for (const QString& device : devices) {
        // A cancel seen here leaves the device out of the result; one seen in the speed loop still
        // records the port with the speeds it had tried.
        if (observer.Cancelled()) {
            result.cancelled = true;
            break;
        }
        PortProbe port;
        port.device = device;
        for (const qint32 speed : ProbeSpeeds) {
            if (observer.Cancelled()) {
                result.cancelled = true;
                break;
            }
            // Opened anew at each speed: the channel takes its speed when it opens.
            if (!link.OpenDevice(device, speed)) {
                // A port that does not open is given up at once, without a try at the remaining
                // speeds.
                port.openError = channel.OpenError();
                break;
            }
            port.speedsTried.append(speed);
            link.ExecuteCommand(Cmd::Status, QByteArray());
            const CommandOutcome outcome = link.Outcome();
            link.ClosePort();
            observer.Progress(++done);
            if (outcome.result == 0) {
                port.speed = speed;
                port.status = outcome.status;
                break;
            }
        }
        // The requests a port skipped still count, so that the bar reaches its end.
        done = (result.ports.size() + 1) * qint64(ProbeSpeeds.size());
        // An answer at the second speed of the first port moves the count from 2 to 4.
        observer.Progress(done);
        result.ports.append(port);
        if (portDone)
            portDone(port);
        if (result.cancelled || (port.Answered() && !all))
            break;
    }
    return result;
}
