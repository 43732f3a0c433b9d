#include "printer_link.h"

#include <QtDebug>
#include <cstring>
#include <limits>

namespace {
constexpr quint8 StartByte = 0x01;
constexpr quint8 SeparatorByte = 0x04;
constexpr quint8 EndOfDataByte = 0x05;
constexpr quint8 EndByte = 0x03;
constexpr int RequestLenBase = 0x24;
constexpr int AnswerLenBase = 0x2B;
constexpr int AnswerFrameOverhead = 17;

// Leading decimal digits of the speed text; anything else ends the number, none gives 0.
qint32 LeadingNumber(const QString& text) {
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        value = value * 10 + (c.unicode() - '0');
        if (value > std::numeric_limits<qint32>::max())
            return std::numeric_limits<qint32>::max();
    }
    return static_cast<qint32>(value);
}

// The data text ends at its first NUL, as a text handed over by a caller always does.
QByteArray UpToNul(const QByteArray& data) {
    const qsizetype nul = data.indexOf('\0');
    return nul < 0 ? data : data.first(nul);
}
} // namespace

void EncodeBlockCheck(quint16 sum, quint8 out[4]) {
    out[0] = static_cast<quint8>(0x30 | ((sum >> 12) & 0x0F));
    out[1] = static_cast<quint8>(0x30 | ((sum >> 8) & 0x0F));
    out[2] = static_cast<quint8>(0x30 | ((sum >> 4) & 0x0F));
    out[3] = static_cast<quint8>(0x30 | (sum & 0x0F));
}

QByteArray BuildRequestFrame(quint8 sequence, quint8 command, const QByteArray& data) {
    QByteArray frame;
    frame.reserve(10 + data.size());
    frame += char(StartByte);
    frame += char((data.size() + RequestLenBase) & 0xFF);
    frame += char(sequence);
    frame += char(command);
    frame += data;
    frame += char(EndOfDataByte);
    quint32 sum = 0;
    for (qsizetype i = 1; i < frame.size(); ++i)
        sum += static_cast<quint8>(frame.at(i));
    quint8 check[4];
    EncodeBlockCheck(static_cast<quint16>(sum), check);
    frame.append(reinterpret_cast<const char*>(check), 4);
    frame += char(EndByte);
    return frame;
}

PrinterLink::PrinterLink(SerialChannel& channel, LinkClock& clock, LinkUiHooks& hooks,
                         QStringList portDevices)
    : channel_(channel), clock_(clock), hooks_(hooks), portDevices_(std::move(portDevices)) {
    channel_.SetLostHandler([this] { hooks_.PortLost(); });
}

PrinterLink::~PrinterLink() {
    channel_.SetLostHandler({});
}

// --- serial port layer ---

bool PrinterLink::OpenPort(int portIndex, const QString& baudText) {
    PortIndex = portIndex;
    BaudRate = LeadingNumber(baudText);
    return OpenChannel((portIndex >= 0 && portIndex < portDevices_.size())
                           ? portDevices_.at(portIndex)
                           : QString());
}

bool PrinterLink::OpenDevice(const QString& device, qint32 baudRate) {
    BaudRate = baudRate;
    return OpenChannel(device);
}

bool PrinterLink::OpenChannel(const QString& device) {
    if (channel_.IsOpen())
        return true;
    if (device.isEmpty()) {
        hooks_.ShowErrorWithDetail(QStringLiteral("Can't open serial port"),
                                   QStringLiteral("no device is set for this port"));
        return false;
    }
    if (!channel_.Open(device, BaudRate)) {
        const QString reason = channel_.OpenError();
        hooks_.ShowErrorWithDetail(
            QStringLiteral("Can't open serial port"),
            QStringLiteral("%1: %2").arg(
                device, reason.isEmpty() ? QStringLiteral("cannot be opened") : reason));
        return false;
    }
    device_ = device;
    return true;
}

void PrinterLink::ClosePort() {
    if (channel_.IsOpen())
        channel_.Close();
}

bool PrinterLink::IsPortOpen() const {
    return channel_.IsOpen();
}

qint32 PrinterLink::BytesWaiting() {
    return channel_.IsOpen() ? channel_.BytesWaiting() : -1;
}

bool PrinterLink::WriteByte(quint8 byte, bool addToSum) {
    if (addToSum)
        CheckSum += byte;
    if (!channel_.IsOpen())
        return false;
    hooks_.ProcessEvents();
    // The events may have seen the device vanish.
    if (!channel_.IsOpen())
        return false;
    return channel_.WriteByte(byte);
}

bool PrinterLink::ReadByte(quint8& byte) {
    return channel_.IsOpen() && channel_.ReadByte(byte);
}

// --- frame protocol ---

void PrinterLink::SendFrame(int commandCode, const QByteArray& data) {
    const int n = static_cast<int>(data.size() % 256);
    CheckSum = 0;
    WriteByte(StartByte, false);
    WriteByte(static_cast<quint8>((n + RequestLenBase) % 256), true);
    WriteByte(SequenceNumber, true);
    WriteByte(static_cast<quint8>(commandCode & 0xFF), true);
    for (const char c : data)
        WriteByte(static_cast<quint8>(c), true);
    WriteByte(EndOfDataByte, true);
    quint8 check[4];
    EncodeBlockCheck(static_cast<quint16>(CheckSum), check);
    for (const quint8 b : check)
        WriteByte(b, false);
    WriteByte(EndByte, false);
}

int PrinterLink::ReceiveFrame(int limit) {
    qint64 lastActivity = clock_.NowMs();
    ResponseTimedOut = false;
    std::memset(ReceiveBuffer, 0, sizeof ReceiveBuffer);
    int position = 0;
    if (limit <= 0)
        return 0;
    // The buffer keeps one zero byte after the longest collection.
    limit = qMin(limit, ReceiveBufferSize - 1);
    // Every byte taken counts toward the limit, not only those since the last start byte: a line
    // that babbles start bytes without ever an end byte would otherwise keep the receive going.
    int taken = 0;

    for (;;) {
        // A port closed under the receive (the device vanished) is an answer that never comes.
        if (!channel_.IsOpen()) {
            ResponseTimedOut = true;
            return position;
        }
        quint8 b = 0;
        // A count of -1 counts as data waiting; a read that yields nothing counts as no data.
        if (channel_.BytesWaiting() == 0 || !channel_.ReadByte(b)) {
            if (clock_.NowMs() - lastActivity >= ResponseTimeoutMs) {
                ResponseTimedOut = true;
                return position;
            }
            channel_.WaitForInput(lastActivity + ResponseTimeoutMs);
            continue;
        }
        hooks_.ProcessEvents();
        lastActivity = clock_.NowMs();
        if (b == StartByte)
            position = 0;
        ReceiveBuffer[position] = b;
        if (b == EndByte) {
            ReceiveBuffer[position] = 0x00;
            return position;
        }
        ++position;
        if (position >= limit || ++taken >= limit)
            return position;
    }
}

bool PrinterLink::ValidateFrame(int commandCode) {
    const quint8* const f = ReceiveBuffer;
    if (f[0] != StartByte)
        return false;
    const int len = f[1];
    if (len < AnswerLenBase)
        return false;
    const int n = len - AnswerLenBase;
    if (f[2] != SequenceNumber || f[3] != commandCode)
        return false;
    // The data is a NUL-terminated text: what lies after a NUL inside it is not part of it.
    AnswerData = QByteArray(reinterpret_cast<const char*>(f + 4),
                            static_cast<qsizetype>(qstrnlen(reinterpret_cast<const char*>(f + 4),
                                                            static_cast<size_t>(n))));
    if (f[4 + n] != SeparatorByte)
        return false;
    std::memcpy(StatusBytes, f + 5 + n, sizeof StatusBytes);
    if (f[11 + n] != EndOfDataByte)
        return false;
    quint32 sum = 0;
    for (int i = 1; i <= 11 + n; ++i)
        sum += f[i];
    quint32 value = 0;
    for (int i = 12 + n; i <= 15 + n; ++i)
        value = value * 16 + static_cast<quint8>(f[i] - 0x30);
    if (sum != value)
        return false;
    return f[16 + n] == 0x00;
}

void PrinterLink::AdvanceSequence() {
    const int next = SequenceNumber + 1;
    SequenceNumber = static_cast<quint8>(next >= 0x7F ? 0x20 : next);
}

int PrinterLink::ExecuteCommand(int commandCode, const QByteArray& data) {
    if (inCall_) {
        qWarning("ExecuteCommand(%d) called while another command is in flight; refused",
                 commandCode);
        return 1;
    }
    inCall_ = true;
    hooks_.SetConnectEnabled(false);

    const auto finish = [this] {
        hooks_.SetConnectEnabled(true);
        inCall_ = false;
        return LastResult;
    };

    if (!channel_.IsOpen()) {
        hooks_.ShowError(QStringLiteral("Serial port not open"));
        LastResult = 1;
        StatusFlags |= PortNotOpenBit;
        return finish();
    }

    const QByteArray text = UpToNul(data);
    if (text.size() > MaxRequestData) {
        // A frame cannot carry it (its length byte would wrap): nothing is sent.
        hooks_.ShowError(QStringLiteral("Data text too long"));
        LastResult = 1;
        StatusFlags |= DataTooLongBit;
        return finish();
    }

    for (int attempt = 0; attempt < Attempts; ++attempt) {
        LastResult = 0;
        StatusFlags = 0;
        std::memset(StatusBytes, 0, sizeof StatusBytes);
        SendFrame(commandCode, text);
        ReceiveFrame(ReceiveLimit);
        if (ResponseTimedOut) {
            StatusFlags |= NoResponseBit;
            LastResult = 1;
        } else if (ValidateFrame(commandCode)) {
            break;
        } else {
            StatusFlags |= ProtocolErrorBit;
            LastResult = 2;
        }
        // A vanished device will not come back within this call: no more attempts or pauses.
        if (!channel_.IsOpen())
            break;
        clock_.SleepMs(RetryPauseMs);
    }

    StatusFlags = MapStatusBytes(StatusBytes, StatusFlags);

    if (StatusFlags & CommandFailureMask) {
        if (StatusFlags & NoResponseBit && !channel_.IsOpen())
            hooks_.ShowErrorWithDetail(
                QStringLiteral("No printer response"),
                QStringLiteral("%1 went away; the port was closed").arg(device_));
        else if (StatusFlags & NoResponseBit)
            hooks_.ShowError(QStringLiteral("No printer response"));
        else if (StatusFlags & ProtocolErrorBit)
            hooks_.ShowError(QStringLiteral("Protocol error"));
        else if (!QuietMode)
            hooks_.ShowStatusDialog();
    }

    AdvanceSequence();
    return finish();
}
