#pragma once

#include "link_clock.h"
#include "link_ui_hooks.h"
#include "serial_channel.h"
#include "status_word.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// The printer link: the serial port layer (OpenPort, ClosePort, WriteByte with its running
// CheckSum), the frame protocol and ExecuteCommand with its retries and reports, and the
// outcome of the last command. One instance for the whole program.
class PrinterLink {
public:
    static constexpr int MaxRequestData = 219;
    static constexpr int MaxAnswerData = 212;
    static constexpr int ReceiveLimit = 8000;
    static constexpr int ReceiveBufferSize = 8192;
    static constexpr int Attempts = 4;
    static constexpr qint64 ResponseTimeoutMs = 3000;
    static constexpr qint64 RetryPauseMs = 1000;

    // portDevices: the device each port list entry opens (index 0 is "Com1").
    PrinterLink(SerialChannel& channel, LinkClock& clock, LinkUiHooks& hooks,
                QStringList portDevices);
    ~PrinterLink();
    PrinterLink(const PrinterLink&) = delete;
    PrinterLink& operator=(const PrinterLink&) = delete;

    // --- serial port layer ---
    // Takes the port index and the speed text (leading digits) at every call; when a port is
    // already open returns true and keeps it. Shows "Can't open serial port" on failure.
    bool OpenPort(int portIndex, const QString& baudText);
    // Opens a device path directly (fpcmd); same rules otherwise.
    bool OpenDevice(const QString& device, qint32 baudRate);
    void ClosePort();
    bool IsPortOpen() const;
    qint32 BytesWaiting();
    // Adds the byte to CheckSum when asked (even with the port closed); when open, processes
    // events once, writes the byte and drains it. True when written.
    bool WriteByte(quint8 byte, bool addToSum);
    bool ReadByte(quint8& byte);

    // --- frame protocol ---
    // Sends one command and waits for its answer; the outcome is left in the members below.
    // Returns LastResult: 0 accepted, 1 no port or no answer, 2 protocol error.
    int ExecuteCommand(int commandCode, const QByteArray& data);

    // Internal steps, public for tests.
    void SendFrame(int commandCode, const QByteArray& data);
    int ReceiveFrame(int limit);
    // Validates ReceiveBuffer against the request, copying data and status bytes as it goes.
    bool ValidateFrame(int commandCode);
    void AdvanceSequence();

    // --- state (names kept from the system's description) ---
    quint8 SequenceNumber = 0x20;
    int LastResult = 0;
    bool ResponseTimedOut = false;
    QByteArray AnswerData; // the answer's data field, at most 212 bytes
    quint8 StatusBytes[6] = {0, 0, 0, 0, 0, 0};
    quint32 StatusFlags = 0;
    bool QuietMode = false;
    quint32 CheckSum = 0;
    int PortIndex = 0;
    qint32 BaudRate = 9600;
    quint8 ReceiveBuffer[ReceiveBufferSize] = {};

    SerialChannel& Channel() { return channel_; }
    // The clock of the time-outs; the runs take their fixed pauses on it.
    LinkClock& Clock() { return clock_; }

private:
    // Opens the device at BaudRate unless a port is open already; shows the message when it
    // cannot.
    bool OpenChannel(const QString& device);

    SerialChannel& channel_;
    LinkClock& clock_;
    LinkUiHooks& hooks_;
    QStringList portDevices_;
    bool inCall_ = false;
};

// Sets QuietMode for the length of a scope and puts back what it was.
class QuietScope {
public:
    explicit QuietScope(PrinterLink& link, bool quiet = true)
        : link_(link), saved_(link.QuietMode) {
        link_.QuietMode = quiet;
    }
    ~QuietScope() { link_.QuietMode = saved_; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;

private:
    PrinterLink& link_;
    bool saved_;
};

// Formats of the block check: four bytes 0x30 + nibble, most significant first.
void EncodeBlockCheck(quint16 sum, quint8 out[4]);
// Builds a whole request frame (used by tests and the virtual printer's peers).
QByteArray BuildRequestFrame(quint8 sequence, quint8 command, const QByteArray& data);
