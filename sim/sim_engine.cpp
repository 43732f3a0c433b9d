#include "sim_engine.h"

#include "base/command_codes.h"
#include "base/frame_codec.h"
#include "base/readings.h"
#include "base/text_codec.h"
#include "link/status_word.h"

#include <QStringList>
#include <algorithm>

namespace {

// A partial request older than this when the next byte comes is given up: the host has
// timed out on it and is starting again (it sends again after its 3 s time-out and a 1 s
// pause). A host slowed down by load may pause between bytes for far less than that.
constexpr qint64 InterByteGapNs = 3000 * qint64(1000000);

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

QByteArray TrimLeft(const QByteArray& text) {
    int i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    return text.mid(i);
}

// Whole number of digits only (leading blanks allowed), at most max.
bool ParseUnsigned(const QByteArray& raw, qint64 max, qint64& value) {
    return ReadWholeNumber(TrimLeft(raw), max, value);
}

// "digits[.digits]" with at most `decimals` fraction digits, as a whole number of
// 10^-decimals units, at most max.
bool ParseFixed(const QByteArray& raw, int decimals, qint64 max, qint64& value) {
    const QByteArray text = TrimLeft(raw);
    const int point = text.indexOf('.');
    const QByteArray whole = point < 0 ? text : text.left(point);
    const QByteArray fraction = point < 0 ? QByteArray() : text.mid(point + 1);
    if ((whole.isEmpty() && fraction.isEmpty()) || fraction.size() > decimals)
        return false;
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    qint64 units = 0, part = 0;
    if (!whole.isEmpty() && !ReadWholeNumber(whole, max, units))
        return false;
    if (!fraction.isEmpty() && !ReadWholeNumber(fraction, scale - 1, part))
        return false;
    for (qsizetype i = fraction.size(); i < decimals; ++i)
        part *= 10;
    value = units * scale + part;
    return value <= max;
}

// A name holding a control byte could not travel back in an answer frame (0x01, 0x03 ... end
// or restart it): the printer refuses it.
bool HasControlByte(const QByteArray& text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return quint8(c) < 0x20; });
}

bool ParseHexBytes(const QByteArray& text, QByteArray& bytes) {
    if (text.size() % 2 != 0)
        return false;
    for (char c : text) {
        const bool hex = IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
        if (!hex)
            return false;
    }
    bytes = QByteArray::fromHex(text);
    return true;
}

// Signed fixed-point text: 1250 with 2 decimals gives "12.50".
QByteArray FormatScaled(qint64 value, int decimals) {
    qint64 scale = 1;
    for (int i = 0; i < decimals; ++i)
        scale *= 10;
    const qint64 magnitude = value < 0 ? -value : value;
    QByteArray fraction = QByteArray::number(magnitude % scale);
    while (fraction.size() < decimals)
        fraction.prepend('0');
    return (value < 0 ? QByteArray("-") : QByteArray()) + QByteArray::number(magnitude / scale) +
           '.' + fraction;
}

void PutBigEndian(QByteArray& out, int offset, quint32 value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out[offset + i] = char((value >> (8 * (bytes - 1 - i))) & 0xFF);
}

} // namespace

struct SimEngine::Outcome {
    bool syntax = false;
    bool invalid = false;
    bool notPermitted = false;
    bool overflow = false;
    bool fiscalError = false;
};

// ---------------------------------------------------------------- frames

QByteArray BuildAnswerFrame(quint8 seq, quint8 command, const SimAnswer& answer) {
    return Frame::BuildAnswer(seq, command, answer.data, answer.status);
}

// ---------------------------------------------------------------- faults

bool ParseFault(const QString& text, SimFault& fault, QString* error) {
    auto fail = [&](const QString& why) {
        if (error)
            *error = why;
        return false;
    };
    QString rest = text.trimmed();
    SimFault f;
    int selector = rest.indexOf(QLatin1Char(':'));
    if (selector < 0)
        selector = rest.indexOf(QLatin1Char('@'));
    QString head = selector < 0 ? rest : rest.left(selector);
    const QString tail = selector < 0 ? QString() : rest.mid(selector);
    QString valueText;
    const int eq = head.indexOf(QLatin1Char('='));
    if (eq >= 0) {
        valueText = head.mid(eq + 1);
        head = head.left(eq);
    }
    static const struct {
        const char* name;
        SimFaultKind kind;
    } kinds[] = {
        {"silence", SimFaultKind::Silence},   {"garbage", SimFaultKind::Garbage},
        {"badbcc", SimFaultKind::BadBcc},     {"badseq", SimFaultKind::WrongSeq},
        {"badcmd", SimFaultKind::WrongCmd},   {"dup", SimFaultKind::Duplicate},
        {"truncate", SimFaultKind::Truncate}, {"delay", SimFaultKind::Delay},
        {"tail", SimFaultKind::Trailing},
    };
    bool known = false;
    for (const auto& k : kinds) {
        if (head == QLatin1String(k.name)) {
            f.kind = k.kind;
            known = true;
        }
    }
    if (!known)
        return fail(QStringLiteral("unknown fault kind \"%1\"").arg(head));
    if (eq >= 0) {
        bool ok = false;
        f.value = valueText.toInt(&ok);
        if (!ok || f.value < 0 || f.value > 3600000)
            return fail(QStringLiteral("bad value \"%1\"").arg(valueText));
    }
    if (f.kind == SimFaultKind::Delay && f.value == 0)
        return fail(QStringLiteral("delay needs a value in ms, e.g. delay=500"));
    if (tail.startsWith(QLatin1Char(':'))) {
        bool ok = false;
        f.count = tail.mid(1).toInt(&ok);
        if (!ok || f.count < 0)
            return fail(QStringLiteral("bad count \"%1\"").arg(tail.mid(1)));
    } else if (tail.startsWith(QLatin1Char('@'))) {
        bool ok = false;
        f.count = -1;
        f.probability = tail.mid(1).toDouble(&ok);
        if (!ok || f.probability < 0.0 || f.probability > 1.0)
            return fail(QStringLiteral("bad probability \"%1\"").arg(tail.mid(1)));
    } else {
        f.count = -1;
        f.probability = 1.0;
    }
    fault = f;
    return true;
}

QString FaultHelp() {
    return QStringLiteral(
        "FAULT: KIND[=VALUE][:COUNT | @PROBABILITY]\n"
        "  :COUNT        the next COUNT answers get the fault\n"
        "  @PROBABILITY  each answer gets it with this probability (0..1, see --seed)\n"
        "  neither       every answer gets it\n"
        "Kinds:\n"
        "  silence       no answer at all\n"
        "  garbage[=N]   N bytes (default 8) before the answer's start byte\n"
        "  badbcc        the answer's block check is wrong\n"
        "  badseq        the answer carries another sequence number\n"
        "  badcmd        the answer carries another command code\n"
        "  dup           the answer is sent twice\n"
        "  truncate[=N]  only the first N bytes of the answer (default half of it)\n"
        "  delay=MS      the answer leaves MS milliseconds later\n"
        "  tail[=N]      N bytes (default 4) after the answer's end byte\n"
        "Garbage and tail bytes never hold the start byte 0x01 or the end byte 0x03.\n"
        "Examples: silence:3  garbage@0.2  badbcc:1  delay=500:2  tail=6@0.1");
}

void SimEngine::AddFault(SimFaultKind kind, int count, int value) {
    SimFault f;
    f.kind = kind;
    f.count = count;
    f.value = value;
    faults_.push_back(f);
}

void SimEngine::AddRandomFault(SimFaultKind kind, double probability, int value) {
    SimFault f;
    f.kind = kind;
    f.count = -1;
    f.probability = probability;
    f.value = value;
    faults_.push_back(f);
}

bool SimEngine::FaultHits(SimFault& fault) {
    if (fault.count >= 0) {
        if (fault.count == 0)
            return false;
        --fault.count;
        return true;
    }
    if (fault.probability >= 1.0)
        return true;
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    return uniform(random_) < fault.probability;
}

QByteArray SimEngine::RandomFill(int length) {
    QByteArray bytes;
    bytes.reserve(length);
    while (bytes.size() < length) {
        const quint8 b = quint8(random_() & 0xFF);
        if (b != Frame::Start && b != Frame::End)
            bytes.append(char(b));
    }
    return bytes;
}

// ---------------------------------------------------------------- construction

SimEngine::SimEngine() {
    for (auto& p : passwords_)
        p = "4927";
    clock_ = QDateTime(QDate(2024, 1, 1), QTime(12, 0));
    articles_ = SampleArticles();
    BuildImages();
}

QVector<SimArticle> SimEngine::SampleArticles() {
    const struct {
        qint32 plu;
        quint8 letter;
        qint32 group;
        qint64 price;
        const char16_t* name;
    } samples[] = {
        {1, 0xC0, 1, 150, u"\u0425\u043B\u0435\u0431 \u0440\u0436\u0430\u043D\u043E\u0439"},
        {2, 0xC1, 1, 235, u"Milk, 1 l"},
        {3, 0xC2, 2, 99, u"\u0421\u043E\u043A \u044F\u0431\u043B\u043E\u0447\u043D\u044B\u0439"},
        {12, 0xC3, 3, 1250, u"Coffee"},
        {345, 0xC4, 5, 700, u"\u0413\u0430\u0437\u0435\u0442\u0430"},
        {1001, 0xC0, 1, 5, u"Bag"},
    };
    QVector<SimArticle> list;
    for (const auto& s : samples) {
        SimArticle a;
        a.plu = s.plu;
        a.taxLetter = s.letter;
        a.group = s.group;
        a.price = s.price;
        a.name = ToCp1251(QString::fromUtf16(s.name));
        list.push_back(a);
    }
    return list;
}

void SimEngine::BuildImages() {
    fm_ = QByteArray(FiscalMemorySize, char(0xFF));
    const QByteArray magic = "FM01";
    const QByteArray serial = "SM000001";
    const QByteArray fiscalNumber = "1000000001";
    fm_.replace(0x00, magic.size(), magic);
    fm_.replace(0x04, serial.size(), serial);
    fm_.replace(0x10, fiscalNumber.size(), fiscalNumber);
    WriteVatRatesToFm();
    const char fiscalisedOn[5] = {1, 1, 24, 12, 0}; // 01-01-24 12:00
    for (int i = 0; i < 5; ++i)
        fm_[0x30 + i] = fiscalisedOn[i];

    // Code memory: a version text, then a fixed pseudo-random stream.
    code_ = QByteArray(CodeMemorySize, '\0');
    const QByteArray version = "FPSIM FIRMWARE 1.0";
    code_.replace(0, version.size(), version);
    quint32 x = 0x2545F491u;
    for (int i = 0x40; i < CodeMemorySize; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        code_[i] = char(x & 0xFF);
    }
}

void SimEngine::SetVatRates(const std::array<int, 4>& rates) {
    vatRates_ = rates;
    WriteVatRatesToFm();
}

// The header holds each rate in hundredths of a percent, two bytes, most significant first.
void SimEngine::WriteVatRatesToFm() {
    for (int i = 0; i < 4; ++i)
        PutBigEndian(fm_, 0x20 + 2 * i, quint32(vatRates_[i] * 100), 2);
}

// ---------------------------------------------------------------- bytes in

void SimEngine::Feed(const QByteArray& bytes, qint64 nowNs) {
    for (char c : bytes)
        FeedByte(quint8(c), nowNs);
}

void SimEngine::FeedByte(quint8 byte, qint64 nowNs) {
    if (!in_.Pending().isEmpty() && nowNs - lastInputNs_ > InterByteGapNs) {
        if (onDropped)
            onDropped(in_.Pending(), nowNs);
        in_.Clear();
    }
    lastInputNs_ = nowNs;
    lineFreeNs_ = std::max(lineFreeNs_, nowNs) + ByteTimeNs(1);
    in_.Feed(QByteArrayView(reinterpret_cast<const char*>(&byte), 1));
    ProcessInput(lineFreeNs_);
}

qint64 SimEngine::ByteTimeNs(qint64 bytes) const {
    if (baud_ <= 0)
        return 0;
    return bytes * 10 * qint64(1000000000) / baud_;
}

void SimEngine::ProcessInput(qint64 endNs) {
    // Dropped bytes are reported together, before the frame that follows them.
    QByteArray dropped;
    for (;;) {
        Frame::RequestDecoder::Step step = in_.Next();
        if (step.kind == Frame::RequestDecoder::Step::More)
            break;
        if (step.kind == Frame::RequestDecoder::Step::Dropped) {
            dropped += step.dropped;
            continue;
        }
        if (!dropped.isEmpty() && onDropped)
            onDropped(dropped, endNs);
        dropped.clear();
        HandleFrame(step.request, endNs);
    }
    if (!dropped.isEmpty() && onDropped)
        onDropped(dropped, endNs);
}

void SimEngine::HandleFrame(const SimFrame& frame, qint64 endNs) {
    if (onRequest)
        onRequest(frame, endNs);
    const bool retry = haveLast_ && endNs - lastExchangeEndNs_ <= RetryWindowNs &&
                       frame.seq == lastFrame_.seq && frame.command == lastFrame_.command &&
                       frame.data == lastFrame_.data;
    if (!retry) {
        lastAnswer_ = Execute(frame.command, frame.data);
        if (rewriteAnswer)
            rewriteAnswer(frame, lastAnswer_);
        lastFrame_ = frame;
        haveLast_ = true;
    }
    const qint64 queuedBefore = QueuedCount();
    QueueAnswer(frame, lastAnswer_, endNs);
    // A silenced answer queues nothing: the exchange ends with the request.
    lastExchangeEndNs_ = QueuedCount() > queuedBefore ? std::max(endNs, lastDueNs_) : endNs;
}

// ---------------------------------------------------------------- bytes out

void SimEngine::QueueAnswer(const SimFrame& frame, const SimAnswer& answer, qint64 endNs) {
    bool silence = false, badBcc = false, wrongSeq = false, wrongCmd = false, dup = false;
    int garbage = 0, trailing = 0, truncate = -1;
    qint64 delayNs = 0;
    QStringList notes;
    for (SimFault& f : faults_) {
        if (!FaultHits(f))
            continue;
        switch (f.kind) {
        case SimFaultKind::Silence:
            silence = true;
            notes << QStringLiteral("silence");
            break;
        case SimFaultKind::Garbage:
            garbage += f.value > 0 ? f.value : 8;
            notes << QStringLiteral("garbage");
            break;
        case SimFaultKind::BadBcc:
            badBcc = true;
            notes << QStringLiteral("badbcc");
            break;
        case SimFaultKind::WrongSeq:
            wrongSeq = true;
            notes << QStringLiteral("badseq");
            break;
        case SimFaultKind::WrongCmd:
            wrongCmd = true;
            notes << QStringLiteral("badcmd");
            break;
        case SimFaultKind::Duplicate:
            dup = true;
            notes << QStringLiteral("dup");
            break;
        case SimFaultKind::Truncate:
            truncate = f.value;
            notes << QStringLiteral("truncate");
            break;
        case SimFaultKind::Delay:
            delayNs += qint64(f.value) * 1000000;
            notes << QStringLiteral("delay");
            break;
        case SimFaultKind::Trailing:
            trailing += f.value > 0 ? f.value : 4;
            notes << QStringLiteral("tail");
            break;
        }
    }
    faults_.erase(std::remove_if(faults_.begin(), faults_.end(),
                                 [](const SimFault& f) { return f.count == 0; }),
                  faults_.end());
    const QString note = notes.join(QLatin1Char(','));
    if (silence) {
        if (onAnswer)
            onAnswer(QByteArray(), -1, note);
        return;
    }

    quint8 seq = frame.seq;
    if (wrongSeq)
        seq = seq >= 0x7E || seq < 0x20 ? 0x20 : quint8(seq + 1);
    const quint8 command = wrongCmd ? quint8(frame.command ^ 0x01) : frame.command;
    QByteArray bytes = BuildAnswerFrame(seq, command, answer);
    if (badBcc) {
        char& digit = bytes[bytes.size() - 2];
        digit = char(digit ^ 0x01);
    }
    if (truncate >= 0) {
        const int keep =
            truncate > 0 ? std::min(truncate, int(bytes.size()) - 1) : int(bytes.size()) / 2;
        bytes.truncate(keep);
    }
    QByteArray payload = RandomFill(garbage) + bytes + RandomFill(trailing);
    if (dup)
        payload += bytes;

    const qint64 start = std::max(endNs + latencyNs_ + delayNs, lastDueNs_);
    qint64 due = start;
    for (int i = 0; i < payload.size(); ++i) {
        due = start + ByteTimeNs(i + 1);
        out_.push_back(OutByte{quint8(payload[i]), due});
    }
    lastDueNs_ = due;
    if (onAnswer)
        onAnswer(payload, start + ByteTimeNs(1), note);
}

int SimEngine::ReadyCount(qint64 nowNs) const {
    const auto it = std::upper_bound(out_.begin(), out_.end(), nowNs,
                                     [](qint64 t, const OutByte& b) { return t < b.dueNs; });
    return int(it - out_.begin());
}

bool SimEngine::TakeByte(qint64 nowNs, quint8& byte) {
    if (out_.empty() || out_.front().dueNs > nowNs)
        return false;
    byte = out_.front().byte;
    out_.pop_front();
    return true;
}

QByteArray SimEngine::TakeReady(qint64 nowNs) {
    QByteArray bytes;
    while (!out_.empty() && out_.front().dueNs <= nowNs) {
        bytes.append(char(out_.front().byte));
        out_.pop_front();
    }
    return bytes;
}

qint64 SimEngine::NextDueNs() const {
    return out_.empty() ? -1 : out_.front().dueNs;
}

qint64 SimEngine::BatchDueNs(int maxBytes) const {
    if (out_.empty())
        return -1;
    const qint64 gap = 2 * ByteTimeNs(1);
    const size_t last = std::min<size_t>(size_t(std::max(maxBytes, 1)), out_.size());
    size_t i = 1;
    while (i < last && out_[i].dueNs - out_[i - 1].dueNs <= gap)
        ++i;
    return out_[i - 1].dueNs;
}

void SimEngine::InjectOutput(const QByteArray& bytes, qint64 nowNs) {
    const qint64 due = std::max(nowNs, lastDueNs_);
    for (char c : bytes)
        out_.push_back(OutByte{quint8(c), due});
    lastDueNs_ = due;
}

void SimEngine::ClearOutput() {
    out_.clear();
    lastDueNs_ = 0; // nothing is on the line any more
}

// ---------------------------------------------------------------- commands

SimAnswer SimEngine::Execute(quint8 command, const QByteArray& data) {
    Outcome out;
    SimAnswer answer;
    switch (command) {
    case Cmd::Status:
        break;
    case Cmd::OpenReceipt:
        OpenReceipt(data, false, out);
        break;
    case Cmd::OpenStorno:
        OpenReceipt(data, true, out);
        break;
    case Cmd::Sale:
        Sale(data, true, out);
        break;
    case Cmd::SaleQuiet:
        Sale(data, false, out);
        break;
    case Cmd::TransactionState:
        answer.data = TransactionState(data, out);
        break;
    case Cmd::Payment:
        answer.data = Payment(data, out);
        break;
    case Cmd::CloseReceipt:
        CloseReceipt(out);
        break;
    case Cmd::Closure:
        DailyClosure(data, out);
        break;
    case Cmd::Reset:
        Reset(out);
        break;
    case Cmd::SetDateTime:
        SetDateTime(data, out);
        break;
    case Cmd::VatRates:
        answer.data = QByteArray::number(vatRates_[0]) + ',' + QByteArray::number(vatRates_[1]) +
                      ',' + QByteArray::number(vatRates_[2]) + ',' +
                      QByteArray::number(vatRates_[3]);
        break;
    case Cmd::Article:
        answer.data = ArticleCommand(data, out);
        break;
    case Cmd::LogoRow:
        LogoRowCommand(data, out);
        break;
    case Cmd::LogoSwitch:
        if (data == "L1")
            logoEnabled_ = true;
        else if (data == "L0")
            logoEnabled_ = false;
        else
            out.syntax = true;
        break;
    case Cmd::ReadFiscalMemory:
        answer.data = MemoryRead(data, fm_, out);
        break;
    case Cmd::ReadCodeMemory:
        answer.data = MemoryRead(data, code_, out);
        break;
    case Cmd::DisplayText:
        displayText_ = data;
        break;
    case Cmd::PrinterSetting:
        if (data == "1")
            setting133_ = true;
        else if (data == "0")
            setting133_ = false;
        else
            out.syntax = true;
        break;
    default:
        out.invalid = true;
        break;
    }
    BuildStatus(answer, out);
    return answer;
}

void SimEngine::BuildStatus(SimAnswer& answer, const Outcome& out) const {
    namespace B = StatusBit;
    const int free = FmFreeRecords();
    const auto when = [](bool on, quint32 bit) { return on ? bit : 0u; };
    const quint32 flags =
        when(out.syntax, B::SyntaxError) | when(out.invalid, B::InvalidCommand) |
        when(!clockSet_, B::DateTimeNotSet) | when(out.overflow, B::ArithmeticOverflow) |
        when(out.notPermitted, B::CommandNotPermitted) | when(ramReset_, B::RamReset) |
        when(receipt_.open, B::FiscalReceiptOpen) | when(free < 50, B::FmLessThan50) |
        when(free == 0, B::FmFull) | when(out.fiscalError, B::CommonFiscalError) |
        when(fmFormatted_, B::FmFormatted) | when(fiscalised_, B::Fiscalised) |
        when(taxRatesSet_, B::TaxRatesSet) | when(serialSet_, B::SerialNumberSet);
    answer.status = StatusBytesOf(flags);
    // This printer sets bit 7 of every status byte.
    for (int i = 0; i < 6; ++i)
        answer.status[i] |= quint8(0x80 | extraStatus_[i]);
}

void SimEngine::OpenReceipt(const QByteArray& data, bool storno, Outcome& out) {
    const QList<QByteArray> fields = data.split(',');
    qint64 op = 0;
    if (fields.size() < 2 || !ParseUnsigned(fields[0], 99, op)) {
        out.syntax = true;
        return;
    }
    if (receipt_.open || op < 1 || op > Operators || fields[1] != passwords_[op - 1] ||
        !clockSet_) {
        out.notPermitted = true;
        return;
    }
    receipt_ = SimReceipt();
    receipt_.open = true;
    receipt_.storno = storno;
    receipt_.operatorNumber = int(op);
    paymentStarted_ = false;
}

void SimEngine::Sale(const QByteArray& data, bool display, Outcome& out) {
    QByteArray text = data;
    const bool minus = text.startsWith('-');
    if (minus)
        text.remove(0, 1);
    const int star = text.indexOf('*');
    qint64 plu = 0, quantity = 0;
    if (star < 0 || !ParseUnsigned(text.left(star), 999999, plu) ||
        !ParseFixed(text.mid(star + 1), 3, qint64(999999999999), quantity)) {
        out.syntax = true;
        return;
    }
    const SimArticle* article = FindArticle(qint32(plu));
    if (!receipt_.open || paymentStarted_ || !article) {
        out.notPermitted = true;
        return;
    }
    if (quantity > 0 && article->price > (MaxAmount * 1000) / quantity) {
        out.overflow = true;
        return;
    }
    qint64 amount = (article->price * quantity + 500) / 1000;
    if (minus) {
        amount = -amount;
        quantity = -quantity;
    }
    const qint64 total = receipt_.amount + amount;
    if (amount > MaxAmount || amount < -MaxAmount || total > MaxAmount) {
        out.overflow = true;
        return;
    }
    if (total < 0) {
        out.notPermitted = true;
        return;
    }
    const int group = article->taxLetter - 0xC0;
    receipt_.amount = total;
    receipt_.groupTotals[group] += amount;
    receipt_.lines.push_back(SimSaleLine{article->plu, group, quantity, amount});
    if (display)
        displayText_ = article->name + ' ' + FormatScaled(amount, 2);
}

QByteArray SimEngine::TransactionState(const QByteArray& data, Outcome& out) const {
    if (!data.isEmpty() && data != "T") {
        out.syntax = true;
        return QByteArray();
    }
    QByteArray count = QByteArray::number(receipt_.open ? receipt_.lines.size() : 0);
    while (count.size() < 4)
        count.prepend('0');
    QByteArray text = QByteArray(receipt_.open ? "1" : "0") + ',' + count + ',' +
                      QByteArray::number(receipt_.open ? receipt_.amount : 0);
    if (data == "T")
        text += ',' + QByteArray::number(receipt_.open ? receipt_.tendered : 0);
    return text;
}

QByteArray SimEngine::Payment(const QByteArray& data, Outcome& out) {
    bool given = false;
    qint64 value = 0;
    if (!data.isEmpty()) {
        QByteArray text = data;
        if (text.startsWith('\t'))
            text.remove(0, 1);
        if (text.isEmpty() || !QByteArray("PDCN").contains(text[0])) {
            out.syntax = true;
            return QByteArray();
        }
        const QByteArray amount = text.mid(1);
        if (!amount.isEmpty()) {
            if (!ParseFixed(amount, 2, MaxAmount, value)) {
                out.syntax = true;
                return QByteArray();
            }
            given = true;
        }
    }
    if (!receipt_.open) {
        out.notPermitted = true;
        return QByteArray();
    }
    const qint64 due = receipt_.amount - receipt_.tendered;
    const qint64 add = given ? value : std::max<qint64>(due, 0);
    if (receipt_.tendered + add > MaxAmount) {
        out.overflow = true;
        return QByteArray();
    }
    receipt_.tendered += add;
    if (receipt_.tendered > 0 || receipt_.tendered >= receipt_.amount)
        paymentStarted_ = true;
    if (receipt_.tendered > receipt_.amount)
        return 'R' + QByteArray::number(receipt_.tendered - receipt_.amount);
    return 'D' + QByteArray::number(receipt_.amount - receipt_.tendered);
}

void SimEngine::CloseReceipt(Outcome& out) {
    if (!receipt_.open || receipt_.tendered < receipt_.amount) {
        out.notPermitted = true;
        return;
    }
    auto& totals = receipt_.storno ? dayStornoTotals_ : dayTotals_;
    for (int g = 0; g < 5; ++g)
        totals[g] += receipt_.groupTotals[g];
    for (const SimSaleLine& line : receipt_.lines) {
        for (SimArticle& a : articles_) {
            if (a.plu == line.plu)
                a.soldQuantity += receipt_.storno ? -line.quantity : line.quantity;
        }
    }
    if (receipt_.storno)
        ++closedStornoReceipts_;
    else
        ++closedReceipts_;
    if (onReceiptClosed)
        onReceiptClosed(receipt_);
    receipt_ = SimReceipt();
    paymentStarted_ = false;
}

void SimEngine::DailyClosure(const QByteArray& data, Outcome& out) {
    const QList<QByteArray> fields = data.split(',');
    const QByteArray option = fields.size() > 1 ? fields[1] : QByteArray();
    if (data.isEmpty() || fields.size() > 2 ||
        !(option.isEmpty() || option == "A" || option == "N")) {
        out.syntax = true;
        return;
    }
    if (receipt_.open || fields[0] != closurePassword_ || !clockSet_) {
        out.notPermitted = true;
        return;
    }
    if (!WriteFmRecord(FmClosureRecord)) {
        out.fiscalError = true;
        return;
    }
    if (onDailyClosure)
        onDailyClosure(dayTotals_, dayStornoTotals_);
    dayTotals_.fill(0);
    dayStornoTotals_.fill(0);
    closedReceipts_ = 0;
    closedStornoReceipts_ = 0;
    for (SimArticle& a : articles_)
        a.soldQuantity = 0;
}

void SimEngine::Reset(Outcome& out) {
    if (!WriteFmRecord(FmResetRecord)) {
        out.fiscalError = true;
        return;
    }
    receipt_ = SimReceipt();
    paymentStarted_ = false;
    ramReset_ = true;
    clockSet_ = false;
}

void SimEngine::SetDateTime(const QByteArray& data, Outcome& out) {
    // "DD-MM-YY HH:MM", optionally ":SS".
    auto two = [&](int at, int& v) {
        if (at + 1 >= data.size() || !IsDigit(data[at]) || !IsDigit(data[at + 1]))
            return false;
        v = (data[at] - '0') * 10 + (data[at + 1] - '0');
        return true;
    };
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
    const bool shape = (data.size() == 14 || data.size() == 17) && data[2] == '-' &&
                       data[5] == '-' && data[8] == ' ' && data[11] == ':' &&
                       (data.size() == 14 || data[14] == ':');
    const bool digits = shape && two(0, day) && two(3, month) && two(6, year) && two(9, hour) &&
                        two(12, minute) && (data.size() == 14 || two(15, second));
    const QDate date(2000 + year, month, day);
    const QTime time(hour, minute, second);
    if (!digits || !date.isValid() || !time.isValid()) {
        out.syntax = true;
        return;
    }
    SetClock(QDateTime(date, time));
}

void SimEngine::SetClock(const QDateTime& local) {
    clock_ = local;
    clockSet_ = true;
    ramReset_ = false;
}

QByteArray SimEngine::ArticleRecord(const SimArticle& a) const {
    return "P," + QByteArray::number(a.plu) + ',' + char(a.taxLetter) + ',' +
           QByteArray::number(a.group) + ',' + FormatScaled(a.price, 2) + ',' +
           FormatScaled(a.soldQuantity, 3) + ",0,0,0," + a.name;
}

QByteArray SimEngine::ArticleCommand(const QByteArray& data, Outcome& out) {
    const char sub = data.isEmpty() ? '\0' : data[0];
    if (sub == 'P') {
        const quint8 letter = data.size() > 1 ? quint8(data[1]) : 0;
        const QByteArray rest = data.mid(2);
        // PLU, group, price, password, then the name: the rest, commas included.
        int commas[4] = {-1, -1, -1, -1};
        for (int i = 0, from = 0; i < 4; ++i) {
            commas[i] = rest.indexOf(',', from);
            if (commas[i] < 0)
                break;
            from = commas[i] + 1;
        }
        qint64 plu = 0, group = 0, price = 0;
        const bool shape = letter >= 0xC0 && letter <= 0xC4 && commas[3] >= 0;
        if (!shape || !ParseUnsigned(rest.left(commas[0]), 999999, plu) || plu < 1 ||
            !ParseUnsigned(rest.mid(commas[0] + 1, commas[1] - commas[0] - 1), 99, group) ||
            !ParseFixed(rest.mid(commas[1] + 1, commas[2] - commas[1] - 1), 2, MaxAmount, price) ||
            rest.size() - commas[3] - 1 > MaxNameLength ||
            HasControlByte(rest.mid(commas[3] + 1))) {
            out.syntax = true;
            return QByteArray();
        }
        // The article password is the password of one of the operators.
        if (!ArticlePasswordValid(rest.mid(commas[2] + 1, commas[3] - commas[2] - 1))) {
            out.notPermitted = true;
            return QByteArray();
        }
        if (!FindArticle(qint32(plu)) && articles_.size() >= MaxArticles) {
            out.notPermitted = true;
            return QByteArray();
        }
        SimArticle a;
        a.plu = qint32(plu);
        a.taxLetter = letter;
        a.group = qint32(group);
        a.price = price;
        a.name = rest.mid(commas[3] + 1);
        if (const SimArticle* old = FindArticle(a.plu))
            a.soldQuantity = old->soldQuantity;
        AddArticle(a);
        return "P";
    }
    if (sub == 'D') {
        const QByteArray rest = data.mid(1);
        const int comma = rest.indexOf(',');
        qint64 plu = 0;
        if (!ParseUnsigned(comma < 0 ? rest : rest.left(comma), 999999, plu)) {
            out.syntax = true;
            return QByteArray();
        }
        // Refused: a wrong password, or an article that the open receipt has sold.
        const bool sold = std::any_of(receipt_.lines.cbegin(), receipt_.lines.cend(),
                                      [&](const SimSaleLine& l) { return l.plu == plu; });
        if (!ArticlePasswordValid(comma < 0 ? QByteArray() : rest.mid(comma + 1)) ||
            (receipt_.open && sold)) {
            out.notPermitted = true;
            return "F";
        }
        return RemoveArticle(qint32(plu)) ? "P" : "F";
    }
    if ((sub == 'F' || sub == 'N') && data.size() == 1) {
        if (sub == 'F')
            articleCursor_ = 0;
        // The list is kept in PLU order: the next article is the first above the cursor.
        const auto next =
            std::upper_bound(articles_.cbegin(), articles_.cend(), articleCursor_,
                             [](qint32 cursor, const SimArticle& a) { return cursor < a.plu; });
        if (next == articles_.cend())
            return "F";
        articleCursor_ = next->plu;
        return ArticleRecord(*next);
    }
    out.syntax = true;
    return QByteArray();
}

void SimEngine::LogoRowCommand(const QByteArray& data, Outcome& out) {
    // "n,00" (blank row) or "password,n,hex" (picture row, up to 54 bytes).
    const QList<QByteArray> fields = data.split(',');
    if (fields.size() != 2 && fields.size() != 3) {
        out.syntax = true;
        return;
    }
    const QByteArray rowText = fields.size() == 2 ? fields[0] : fields[1];
    const QByteArray hex = fields.last();
    qint64 row = 0;
    QByteArray bytes;
    if (!ParseUnsigned(rowText, 95, row) || hex.size() > 108 || !ParseHexBytes(hex, bytes)) {
        out.syntax = true;
        return;
    }
    logo_[row] = bytes;
    if (onLogoChanged)
        onLogoChanged();
}

QByteArray SimEngine::MemoryRead(const QByteArray& data, const QByteArray& image,
                                 Outcome& out) const {
    const QList<QByteArray> fields = data.split(',');
    qint64 count = 0;
    bool addressOk = fields.size() == 2 && !fields[0].isEmpty() && fields[0].size() <= 6;
    qint64 address = 0;
    for (char c : addressOk ? fields[0] : QByteArray()) {
        const int d = IsDigit(c)               ? c - '0'
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                               : -1;
        if (d < 0)
            addressOk = false;
        address = address * 16 + (d < 0 ? 0 : d);
    }
    if (!addressOk || !ParseUnsigned(fields[1], 64, count) || count < 1 ||
        address + count > image.size()) {
        out.syntax = true;
        return QByteArray();
    }
    return image.mid(int(address), int(count)).toHex().toUpper();
}

bool SimEngine::WriteFmRecord(quint8 type) {
    if (fmRecords_ >= fmCapacity_)
        return false;
    QByteArray rec(FmRecordSize, char(0xFF));
    rec[0] = char(type);
    rec[1] = 0;
    PutBigEndian(rec, 2, quint32(fmRecords_ + 1), 2);
    const QDate d = clock_.date();
    const QTime t = clock_.time();
    const int stamp[6] = {d.day(), d.month(), d.year() % 100, t.hour(), t.minute(), t.second()};
    for (int i = 0; i < 6; ++i)
        rec[4 + i] = char(stamp[i]);
    if (type == FmClosureRecord) {
        for (int g = 0; g < 5; ++g) {
            PutBigEndian(rec, 10 + 4 * g, quint32(dayTotals_[g]), 4);
            PutBigEndian(rec, 30 + 4 * g, quint32(dayStornoTotals_[g]), 4);
        }
        PutBigEndian(rec, 50, quint32(closedReceipts_), 2);
        PutBigEndian(rec, 52, quint32(closedStornoReceipts_), 2);
    }
    quint8 sum = 0;
    for (int i = 0; i < FmRecordSize - 1; ++i)
        sum = quint8(sum + quint8(rec[i]));
    rec[FmRecordSize - 1] = char(sum);
    fm_.replace(FmHeaderSize + fmRecords_ * FmRecordSize, FmRecordSize, rec);
    ++fmRecords_;
    return true;
}

// ---------------------------------------------------------------- state access

void SimEngine::AddArticle(const SimArticle& article) {
    auto it = std::lower_bound(articles_.begin(), articles_.end(), article.plu,
                               [](const SimArticle& a, qint32 plu) { return a.plu < plu; });
    if (it != articles_.end() && it->plu == article.plu)
        *it = article;
    else
        articles_.insert(it, article);
}

bool SimEngine::RemoveArticle(qint32 plu) {
    for (int i = 0; i < articles_.size(); ++i) {
        if (articles_[i].plu == plu) {
            articles_.remove(i);
            return true;
        }
    }
    return false;
}

const SimArticle* SimEngine::FindArticle(qint32 plu) const {
    const auto it = std::lower_bound(articles_.cbegin(), articles_.cend(), plu,
                                     [](const SimArticle& a, qint32 p) { return a.plu < p; });
    return it != articles_.cend() && it->plu == plu ? &*it : nullptr;
}

bool SimEngine::ArticlePasswordValid(const QByteArray& password) const {
    return std::find(passwords_.cbegin(), passwords_.cend(), password) != passwords_.cend();
}

void SimEngine::SetFmCapacity(int records) {
    fmCapacity_ = std::clamp(records, 0, FmMaxRecords);
}

quint8 SimEngine::FmRecordType(int index) const {
    if (index < 0 || index >= fmRecords_)
        return 0;
    return quint8(fm_[FmHeaderSize + index * FmRecordSize]);
}

void SimEngine::SetOperatorPassword(int operatorNumber, const QByteArray& password) {
    if (operatorNumber >= 1 && operatorNumber <= Operators)
        passwords_[operatorNumber - 1] = password;
}

QByteArray SimEngine::OperatorPassword(int operatorNumber) const {
    if (operatorNumber >= 1 && operatorNumber <= Operators)
        return passwords_[operatorNumber - 1];
    return QByteArray();
}

void SimEngine::SetExtraStatus(int byteIndex, quint8 bits) {
    if (byteIndex >= 0 && byteIndex < 6)
        extraStatus_[byteIndex] = bits;
}

bool SimEngine::SetFiscalMemory(const QByteArray& image) {
    if (image.size() != FiscalMemorySize)
        return false;
    fm_ = image;
    fmRecords_ = 0;
    while (fmRecords_ < fmCapacity_) {
        const quint8 type = quint8(fm_[FmHeaderSize + fmRecords_ * FmRecordSize]);
        if (type != FmClosureRecord && type != FmResetRecord)
            break;
        ++fmRecords_;
    }
    return true;
}

bool SimEngine::SetCodeMemory(const QByteArray& image) {
    if (image.size() != CodeMemorySize)
        return false;
    code_ = image;
    return true;
}

QByteArray SimEngine::LogoRow(int row) const {
    if (row < 0 || row >= 96)
        return QByteArray();
    return logo_[row];
}
