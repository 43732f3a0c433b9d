#pragma once

#include "base/frame_codec.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVector>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <random>

// The virtual printer's protocol engine: host bytes in, decoded request frames, printer state
// and commands, answer frames out as a byte queue with due times. It has no clock of its own:
// every call that feeds or takes bytes says what time it is (nanoseconds on any steady clock),
// so the in-process channel double runs it on a virtual clock and fpsim on real time.

// One request frame as decoded from the host's bytes.
using SimFrame = Frame::Request;

// One programmed article. Prices in hundredths, quantities in thousandths.
struct SimArticle {
    qint32 plu = 0;
    quint8 taxLetter = 0xC0; // 0xC0..0xC4
    qint32 group = 1;
    qint64 price = 0;
    qint64 soldQuantity = 0; // sold in the day's normal receipts, less storno lines
    QByteArray name;         // Windows-1251
};

// One sale line of the open receipt.
struct SimSaleLine {
    qint32 plu = 0;
    int taxGroup = 0;    // 0..4
    qint64 quantity = 0; // thousandths, negative for a line that subtracts
    qint64 amount = 0;   // hundredths, signed
};

// The receipt the printer has open (open == false: none).
struct SimReceipt {
    bool open = false;
    bool storno = false;
    int operatorNumber = 0;
    qint64 amount = 0;   // hundredths
    qint64 tendered = 0; // hundredths
    std::array<qint64, 5> groupTotals = {0, 0, 0, 0, 0};
    QVector<SimSaleLine> lines;
};

// One answer as the commands produce it, before framing.
struct SimAnswer {
    QByteArray data;
    std::array<quint8, 6> status = {0x80, 0x80, 0x80, 0x80, 0x80, 0x80};
};

enum class SimFaultKind {
    Silence,   // no answer at all
    Garbage,   // bytes before the answer's 0x01 (never 0x01 or 0x03)
    BadBcc,    // the block check's last digit is wrong
    WrongSeq,  // SEQ of the answer differs from the request's
    WrongCmd,  // CMD of the answer differs from the request's
    Duplicate, // the answer is sent twice
    Truncate,  // the answer stops short (value: bytes kept, default half the frame)
    Delay,     // the answer leaves value ms later
    Trailing,  // bytes after the answer's 0x03 (never 0x01 or 0x03)
};

// A fault rule: applies to each of the next `count` answers, or (count < 0) to each answer
// with the given probability. value: ms for Delay, bytes for Garbage, Trailing and Truncate
// (0 = default).
struct SimFault {
    SimFaultKind kind = SimFaultKind::Silence;
    int count = -1;
    double probability = 1.0;
    int value = 0;
};

// Parses one fault text: KIND[=VALUE][:COUNT | @PROBABILITY]. Kinds: silence, garbage, badbcc,
// badseq, badcmd, dup, truncate, delay, tail. Without COUNT or PROBABILITY the fault hits
// every answer. Examples: "silence:3", "garbage@0.2", "badbcc:1", "delay=500:2".
bool ParseFault(const QString& text, SimFault& fault, QString* error = nullptr);
// The help text for the syntax above (fpsim --help).
QString FaultHelp();

class SimEngine {
public:
    static constexpr int FiscalMemorySize = 0x50000; // 320 KiB
    static constexpr int CodeMemorySize = 0x20000;   // 128 KiB
    static constexpr int FmHeaderSize = 0x100;       // serial and fiscal data before the records
    static constexpr int FmRecordSize = 64;
    static constexpr int FmMaxRecords = (FiscalMemorySize - FmHeaderSize) / FmRecordSize;
    static constexpr int MaxArticles = 3000;
    static constexpr int MaxNameLength = 72;
    static constexpr int Operators = 13;
    static constexpr qint64 MaxAmount = 999999999; // hundredths; beyond is an overflow
    static constexpr quint8 FmClosureRecord = 0x01;
    static constexpr quint8 FmResetRecord = 0x02;

    // A printer as fpsim starts it: sample articles, clock set, fiscalised, serial number and
    // tax rates set, an empty fiscal memory, operator passwords 4927.
    SimEngine();

    // --- bytes and time ---
    // Host bytes arriving at nowNs. Complete valid request frames are run at once and their
    // answers queued; bad frames are dropped without an answer.
    void Feed(const QByteArray& bytes, qint64 nowNs);
    void FeedByte(quint8 byte, qint64 nowNs);
    // Output bytes due by nowNs, and taking them.
    int ReadyCount(qint64 nowNs) const;
    bool TakeByte(qint64 nowNs, quint8& byte);
    QByteArray TakeReady(qint64 nowNs);
    // Due time of the next queued output byte, -1 when nothing is queued.
    qint64 NextDueNs() const;
    // When up to maxBytes queued bytes of one run (no pause between them) are all due, -1 when
    // nothing is queued: a paced writer hands bytes over in batches, as a UART's FIFO does,
    // with the last byte of an answer still on time.
    qint64 BatchDueNs(int maxBytes) const;
    qint64 QueuedCount() const { return qint64(out_.size()); }
    // Raw bytes as if the printer sent them, due at nowNs (after what is already queued).
    void InjectOutput(const QByteArray& bytes, qint64 nowNs);
    void ClearOutput();
    // Drops the bytes of a request not yet complete.
    void ClearInput() { in_.Clear(); }

    // --- timing ---
    // Line speed for pacing: 10 bits per byte, both the request's bytes and the answer's.
    // 0 = unpaced (every answer byte is due at once).
    void SetBaud(qint32 baud) { baud_ = baud; }
    qint32 Baud() const { return baud_; }
    // Time between the end of a request and the start of its answer.
    void SetLatencyMs(qint64 ms) { latencyNs_ = ms * 1000000; }
    void SetLatencyNs(qint64 ns) { latencyNs_ = ns; }

    // --- faults ---
    void AddFault(const SimFault& fault) { faults_.push_back(fault); }
    void AddFault(SimFaultKind kind, int count, int value = 0);
    void AddRandomFault(SimFaultKind kind, double probability, int value = 0);
    void ClearFaults() { faults_.clear(); }
    void SetSeed(quint32 seed) { random_.seed(seed); }
    // A request equal to the one just before (SEQ, CMD, data) that comes within RetryWindowNs
    // of the end of that exchange is a retry: its answer is sent again and the command is not
    // run twice. A host retries after its 3 s time-out and a 1 s pause.
    static constexpr qint64 RetryWindowNs = 5000 * qint64(1000000);
    // A new host: its first request is not a retry of the last host's.
    void ForgetLastRequest() { haveLast_ = false; }

    // --- observers (logging, recording) ---
    std::function<void(const SimFrame&, qint64 nowNs)> onRequest;
    // The answer frame as queued (after faults), its first byte's due time and a note naming
    // the faults applied (empty when none).
    std::function<void(const QByteArray& bytes, qint64 dueNs, const QString& note)> onAnswer;
    // Bytes that formed no valid frame and were dropped.
    std::function<void(const QByteArray& bytes, qint64 nowNs)> onDropped;
    // Tests: changes the answer to a request after the command has run, before it is framed.
    std::function<void(const SimFrame& request, SimAnswer& answer)> rewriteAnswer;
    // A receipt the printer has just closed, with the amounts it booked for it.
    std::function<void(const SimReceipt& receipt)> onReceiptClosed;
    // A daily closure just recorded, with the day totals it took (normal and storno receipts).
    std::function<void(const std::array<qint64, 5>& totals, const std::array<qint64, 5>& storno)>
        onDailyClosure;

    // --- running a command directly (no framing, no faults) ---
    SimAnswer Execute(quint8 command, const QByteArray& data);

    // --- printer state ---
    void AddArticle(const SimArticle& article); // replaces one with the same PLU
    void ClearArticles() { articles_.clear(); }
    bool RemoveArticle(qint32 plu);
    const SimArticle* FindArticle(qint32 plu) const;
    const QVector<SimArticle>& Articles() const { return articles_; } // in PLU order
    static QVector<SimArticle> SampleArticles();

    const SimReceipt& Receipt() const { return receipt_; }
    // Day totals per tax group of the closed receipts since the last closure.
    const std::array<qint64, 5>& DayTotals() const { return dayTotals_; }
    const std::array<qint64, 5>& DayStornoTotals() const { return dayStornoTotals_; }
    int ClosedReceipts() const { return closedReceipts_; }

    int FmRecordCount() const { return fmRecords_; }
    int FmCapacity() const { return fmCapacity_; }
    int FmFreeRecords() const { return std::max(0, fmCapacity_ - fmRecords_); }
    // Shrinks (or restores) the number of records the fiscal memory holds, for tests.
    void SetFmCapacity(int records);
    // Type of record i (FmClosureRecord or FmResetRecord), 0 when none.
    quint8 FmRecordType(int index) const;
    const QByteArray& FiscalMemory() const { return fm_; }
    const QByteArray& CodeMemory() const { return code_; }
    // Replace a memory image as a whole (fpsim --fm, --code); false, and nothing changed, unless
    // the image has the memory's size. The fiscal memory's records are counted from the image:
    // the run of closure and reset records after the header.
    bool SetFiscalMemory(const QByteArray& image);
    bool SetCodeMemory(const QByteArray& image);

    void SetClock(const QDateTime& local);
    void SetClockUnset() { clockSet_ = false; }
    bool ClockSet() const { return clockSet_; }
    QDateTime Clock() const { return clock_; }
    bool RamReset() const { return ramReset_; }

    // The rates (whole percent) that command 97 reports and the fiscal memory's header holds.
    void SetVatRates(const std::array<int, 4>& rates);
    const std::array<int, 4>& VatRates() const { return vatRates_; }
    void SetOperatorPassword(int operatorNumber, const QByteArray& password);
    QByteArray OperatorPassword(int operatorNumber) const;
    // Programming and deleting articles take the password of any one of the operators.
    bool ArticlePasswordValid(const QByteArray& password) const;
    // The password of the daily closure ("password,A").
    void SetClosurePassword(const QByteArray& password) { closurePassword_ = password; }

    void SetFiscalised(bool on) { fiscalised_ = on; }
    bool Fiscalised() const { return fiscalised_; }
    void SetSerialNumberSet(bool on) { serialSet_ = on; }
    void SetTaxRatesSet(bool on) { taxRatesSet_ = on; }
    void SetFmFormatted(bool on) { fmFormatted_ = on; }
    // Status bits added to every answer (paper out, cover open, ...): byte 0..5, bits.
    void SetExtraStatus(int byteIndex, quint8 bits);

    bool LogoEnabled() const { return logoEnabled_; }
    // Logo row n (0..95) as uploaded (one zero byte for a blank row), empty if never sent.
    QByteArray LogoRow(int row) const;
    // Called after every logo row taken (fpsim --logo-out).
    std::function<void()> onLogoChanged;
    // The last text shown by 35 or by a sale with 52.
    const QByteArray& DisplayText() const { return displayText_; }
    // The setting of command 133.
    bool Setting133() const { return setting133_; }

private:
    struct Outcome;
    void ProcessInput(qint64 nowNs);
    void HandleFrame(const SimFrame& frame, qint64 endNs);
    void QueueAnswer(const SimFrame& frame, const SimAnswer& answer, qint64 endNs);
    bool FaultHits(SimFault& fault);
    QByteArray RandomFill(int length);
    qint64 ByteTimeNs(qint64 bytes) const;

    void BuildStatus(SimAnswer& answer, const Outcome& outcome) const;
    void OpenReceipt(const QByteArray& data, bool storno, Outcome& out);
    void Sale(const QByteArray& data, bool display, Outcome& out);
    QByteArray TransactionState(const QByteArray& data, Outcome& out) const;
    QByteArray Payment(const QByteArray& data, Outcome& out);
    void CloseReceipt(Outcome& out);
    void DailyClosure(const QByteArray& data, Outcome& out);
    void Reset(Outcome& out);
    void SetDateTime(const QByteArray& data, Outcome& out);
    QByteArray ArticleCommand(const QByteArray& data, Outcome& out);
    QByteArray ArticleRecord(const SimArticle& article) const;
    void LogoRowCommand(const QByteArray& data, Outcome& out);
    QByteArray MemoryRead(const QByteArray& data, const QByteArray& image, Outcome& out) const;
    bool WriteFmRecord(quint8 type);
    void BuildImages();
    void WriteVatRatesToFm();

    // input
    Frame::RequestDecoder in_;
    qint64 lineFreeNs_ = 0; // when the line has carried the last request byte (paced)
    qint64 lastInputNs_ = 0;
    // output
    struct OutByte {
        quint8 byte;
        qint64 dueNs;
    };
    std::deque<OutByte> out_;
    qint64 lastDueNs_ = 0;
    qint32 baud_ = 0;
    qint64 latencyNs_ = 0;
    // faults and retries
    QVector<SimFault> faults_;
    std::mt19937 random_{1};
    bool haveLast_ = false;
    qint64 lastExchangeEndNs_ = 0; // last byte of the last request or of its answer
    SimFrame lastFrame_;
    SimAnswer lastAnswer_;

    // printer state
    QVector<SimArticle> articles_;
    qint32 articleCursor_ = 0;
    SimReceipt receipt_;
    bool paymentStarted_ = false;
    std::array<qint64, 5> dayTotals_ = {0, 0, 0, 0, 0};
    std::array<qint64, 5> dayStornoTotals_ = {0, 0, 0, 0, 0};
    int closedReceipts_ = 0;
    int closedStornoReceipts_ = 0;
    QByteArray fm_;
    QByteArray code_;
    int fmRecords_ = 0;
    int fmCapacity_ = FmMaxRecords;
    bool clockSet_ = true;
    QDateTime clock_;
    bool ramReset_ = false;
    std::array<int, 4> vatRates_ = {20, 9, 5, 0};
    std::array<QByteArray, Operators> passwords_;
    QByteArray closurePassword_ = "4927";
    bool fiscalised_ = true;
    bool serialSet_ = true;
    bool taxRatesSet_ = true;
    bool fmFormatted_ = true;
    std::array<quint8, 6> extraStatus_ = {0, 0, 0, 0, 0, 0};
    bool logoEnabled_ = false;
    std::array<QByteArray, 96> logo_;
    QByteArray displayText_;
    bool setting133_ = false;
};

// A whole answer frame (no faults).
QByteArray BuildAnswerFrame(quint8 seq, quint8 command, const SimAnswer& answer);
