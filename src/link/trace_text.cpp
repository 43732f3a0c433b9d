/*
 * Turns recorded frames into readable columns, single text lines and hex dumps. DecodeTraceEntry
 * cuts a request's data out at fixed offsets, but searches an answer with SplitAnswer, since its
 * bytes may be incomplete or surrounded by others. PasswordRanges decides what is hidden for both
 * views: DataText and HexLines each ask it, so a command that gains a password field must be added
 * there. The functions keep no state between calls.
 */
#include "trace_text.h"

#include "base/command_codes.h"
#include "base/status_word.h"
#include "base/text_codec.h"

#include <QVector>

namespace {

// The offsets come out in rising order, so PasswordRanges can count fields from the front or from
// the back.
QVector<qsizetype> Commas(QByteArrayView data) {
    QVector<qsizetype> at;
    for (qsizetype i = 0; i < data.size(); ++i)
        if (data[i] == ',')
            at << i;
    return at;
}

// The mask keeps negative values to two digits: -1 gives "FF".
QString Hex2(int byte) {
    return QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

// The sign is written apart from the number, because whole seconds lose it in the division:
// -500000 gives "-0.500000". The fraction is padded to six digits, so 12000345 gives "12.000345".
QString Seconds(qint64 us) {
    const qint64 magnitude = qAbs(us);
    return QStringLiteral("%1%2.%3")
        .arg(us < 0 ? QStringLiteral("-") : QString())
        .arg(magnitude / 1000000)
        .arg(magnitude % 1000000, 6, 10, QLatin1Char('0'));
}

// The answer frame among the bytes received: as the receiver collects, a start byte begins it
// anew and the end byte ends it.
struct AnswerParts {
    qsizetype start = -1; // the frame's start byte, -1 when none came
    qsizetype end = -1;   // its end byte, -1 when none came
    bool hasHeader = false;
    quint8 sequence = 0;
    int command = 0;
    int len = 0;
    bool hasData = false;
    QByteArray data;
    bool hasStatus = false;
    quint8 status[Frame::StatusSize] = {};
};

// Fills in the parts as far as the bytes reach and stops at the first that is missing, so
// hasStatus implies hasData and hasData implies hasHeader. The block check is not tested here; the
// verdict on the frame comes with the entry.
AnswerParts SplitAnswer(const QByteArray& bytes) {
    AnswerParts p;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const quint8 b = quint8(bytes[i]);
        // A later start byte replaces an earlier one, so what came before it counts as stray.
        if (b == Frame::Start)
            p.start = i;
        // The first end byte stops the search even when no start byte came before it; start then
        // stays -1 and nothing more is filled in.
        if (b == Frame::End) {
            p.end = i;
            break;
        }
    }
    if (p.start < 0)
        return p;
    // Runs from the start byte up to, but without, the end byte; when none came, it takes all the
    // remaining bytes.
    const QByteArray f = bytes.mid(p.start, (p.end >= 0 ? p.end : bytes.size()) - p.start);
    if (f.size() < 4)
        return p;
    p.hasHeader = true;
    p.len = quint8(f[1]);
    p.sequence = quint8(f[2]);
    p.command = quint8(f[3]);
    // LEN counts AnswerLenBase on top of the data, so a negative n means a length too small even
    // for empty data. The quint8 casts above keep bytes from 0x80 up positive where char is
    // signed.
    const int n = p.len - Frame::AnswerLenBase;
    if (n < 0 || f.size() < 4 + n)
        return p;
    p.hasData = true;
    p.data = f.mid(4, n);
    // 11 + n is four leading bytes, n of data, the separator and six status bytes. With 3 data
    // bytes the separator is at offset 7, the status at 8 to 13, and at least 14 bytes are needed.
    if (f.size() < 11 + n || quint8(f[4 + n]) != Frame::Separator)
        return p;
    p.hasStatus = true;
    for (int i = 0; i < Frame::StatusSize; ++i)
        p.status[i] = quint8(f[5 + n + i]);
    return p;
}

// The kind of fault is taken from the entry and only the received values come from p, so p must
// have been split from the same entry's bytes.
QString FaultText(const TraceEntry& e, const AnswerParts& p) {
    switch (e.fault) {
    case Frame::Fault::None:
        return {};
    case Frame::Fault::NoStart:
        return QStringLiteral("no start byte");
    case Frame::Fault::ShortLength:
        return QStringLiteral("bad length (LEN 0x%1)").arg(Hex2(p.len));
    case Frame::Fault::WrongSequence:
        return QStringLiteral("wrong SEQ 0x%1 (sent 0x%2)").arg(Hex2(p.sequence), Hex2(e.sequence));
    case Frame::Fault::WrongCommand:
        return QStringLiteral("wrong CMD %1 (sent %2)").arg(p.command).arg(e.command);
    case Frame::Fault::NoSeparator:
        return QStringLiteral("bad layout: no separator after the data");
    case Frame::Fault::NoEndOfData:
        return QStringLiteral("bad layout: no end of data after the status");
    case Frame::Fault::BadBlockCheck:
        return QStringLiteral("bad block check");
    case Frame::Fault::NoEnd:
        return QStringLiteral("bad layout: no end byte after the block check");
    }
    return {};
}

// The request's data field, empty when the frame is too short to hold one.
QByteArrayView RequestData(const QByteArray& frame) {
    if (frame.size() < Frame::RequestOverhead)
        return {};
    // The view points into the frame's own bytes, so the frame must outlive it. Data begins at
    // offset 4, which HexLines adds back when it masks.
    return QByteArrayView(frame).sliced(4, frame.size() - Frame::RequestOverhead);
}

} // namespace

QString CommandName(int code) {
    switch (code) {
    case Cmd::DisplayText:
        return QStringLiteral("display text");
    case Cmd::LogoSwitch:
        return QStringLiteral("logo printing on or off");
    case Cmd::OpenReceipt:
        return QStringLiteral("open a fiscal receipt");
    case Cmd::Sale:
        return QStringLiteral("sale, shown on the display");
    case Cmd::Payment:
        return QStringLiteral("payment");
    case Cmd::CloseReceipt:
        return QStringLiteral("close the receipt");
    case Cmd::SaleQuiet:
        return QStringLiteral("sale, not shown on the display");
    case Cmd::SetDateTime:
        return QStringLiteral("set the date and time");
    case Cmd::Closure:
        return QStringLiteral("closure");
    case Cmd::Status:
        return QStringLiteral("status request");
    case Cmd::TransactionState:
        return QStringLiteral("state of the fiscal transaction");
    case Cmd::OpenStorno:
        return QStringLiteral("open a storno receipt");
    case Cmd::VatRates:
        return QStringLiteral("VAT rates");
    case Cmd::Article:
        return QStringLiteral("article");
    case Cmd::LogoRow:
        return QStringLiteral("logo row");
    case Cmd::ReadFiscalMemory:
        return QStringLiteral("read fiscal memory");
    case Cmd::Reset:
        return QStringLiteral("reset");
    case Cmd::ReadCodeMemory:
        return QStringLiteral("read code memory");
    case Cmd::PrinterSetting:
        return QStringLiteral("printer setting");
    default:
        // Callers test for the empty name and show the bare number instead.
        return {};
    }
}

// Fields are counted from both ends, so that commas inside a password stay hidden with it. For an
// opening text "1,ab,c,123,I" the commas are at 1, 4, 6 and 10; the range goes from 2 to 6 and
// covers "ab,c". Each command yields at most one range.
QList<ByteRange> PasswordRanges(int command, QByteArrayView data) {
    const QVector<qsizetype> c = Commas(data);
    const qsizetype n = c.size();
    const qsizetype size = data.size();
    switch (command) {
    case Cmd::OpenReceipt:
    case Cmd::OpenStorno:
        // operator,password,123,I: the password may hold commas, the two fields after it not.
        if (n >= 3)
            return {{c[0] + 1, c[n - 2]}};
        // A text with too few fields is still masked: with two commas the part between them, with
        // one everything after it.
        if (n >= 1)
            return {{c[0] + 1, n >= 2 ? c[1] : size}};
        return {};
    case Cmd::Closure:
        // password,A: all of a text without a comma is taken for the password.
        return {{0, n >= 1 ? c[n - 1] : size}};
    case Cmd::Article:
        // Without a name the password runs to the end. With one it runs to the last comma, so a
        // comma inside the name makes the hidden part longer, not shorter.
        if (data.startsWith('P') && n >= 3) // P<tax><plu>,group,price,password,name
            return {{c[2] + 1, n >= 4 ? c[n - 1] : size}};
        if (data.startsWith('D') && n >= 1) // D<plu>,password
            return {{c[0] + 1, size}};
        return {};
    case Cmd::LogoRow:
        // password,row,hex; a blank row "row,00" has none.
        if (n >= 2)
            return {{0, c[n - 2]}};
        return {};
    default:
        return {};
    }
}

QString DataText(int command, QByteArrayView data) {
    const QList<ByteRange> secret = PasswordRanges(command, data);
    QByteArray text;
    text.reserve(data.size() + 8);
    qsizetype next = 0; // the next password range
    // The loop also visits the position just past the data, so that an empty password at the very
    // end still shows its mask: "D5," has the range 3 to 3 and becomes "D5,****".
    for (qsizetype i = 0; i <= data.size(); ++i) {
        if (next < secret.size() && secret[next].from == i) {
            text += "****";
            // The loop's own increment then lands on the first byte after the password. For an
            // empty range this comes back to the same position, and the step of next keeps it from
            // matching twice.
            i = secret[next].to - 1;
            ++next;
            continue;
        }
        if (i == data.size())
            break;
        const quint8 b = quint8(data[i]);
        switch (b) {
        case '\t':
            text += "\\t";
            break;
        case '\n':
            text += "\\n";
            break;
        case '\r':
            text += "\\r";
            break;
        case '"':
            text += "\\\"";
            break;
        case '\\':
            text += "\\\\";
            break;
        default:
            // Bytes from 0x80 up pass through unchanged, as they are Windows-1251 characters that
            // get decoded at the end.
            if (b < 0x20 || b == 0x7F)
                text += "\\x" + Hex2(b).toLatin1();
            else
                text += char(b);
        }
    }
    return FromCp1251(text);
}

// Expects all six status bytes. A set bit whose row has no caption is named by its place: 0x04 in
// byte 1 gives "bit 1.2".
QStringList StatusBitNames(const quint8* status) {
    QStringList names;
    for (const StatusBitInfo& row : StatusLayout()) {
        if (!(status[row.byteIndex] & (1u << row.bitIndex)))
            continue;
        names << (row.caption[0] != '\0'
                      ? QString::fromLatin1(row.caption)
                      : QStringLiteral("bit %1.%2").arg(row.byteIndex).arg(row.bitIndex));
    }
    return names;
}

TraceLine DecodeTraceEntry(const TraceEntry& e) {
    TraceLine line;
    line.time = Seconds(e.timeUs);
    line.command = e.command;
    const QString name = CommandName(e.command);
    line.commandText = name.isEmpty() ? QString::number(e.command)
                                      : QStringLiteral("%1 %2").arg(e.command).arg(name);
    if (e.direction == TraceEntry::Direction::Request) {
        line.direction = QStringLiteral("->");
        line.data = '"' + DataText(e.command, RequestData(e.bytes)) + '"';
        // A second attempt reads "retry 2"; a first one leaves the column empty.
        if (e.attempt > 1)
            line.outcome = QStringLiteral("retry %1").arg(e.attempt);
        return line;
    }

    line.direction = QStringLiteral("<-");
    const AnswerParts p = SplitAnswer(e.bytes);
    // The password layouts are those of requests. -1 matches none of them, so an answer's data is
    // shown in full.
    if (p.hasData)
        line.data = '"' + DataText(-1, p.data) + '"';
    if (p.hasStatus) {
        QStringList hex;
        for (const quint8 b : p.status)
            hex << Hex2(b);
        line.status = hex.join(' ');
        const QStringList names = StatusBitNames(p.status);
        if (!names.isEmpty())
            line.status += ' ' + names.join(QStringLiteral(", "));
    }
    QStringList notes;
    // Only the outcome sets failed or stale. The notes on surplus bytes below are added whatever
    // the outcome, so an accepted answer can carry them too.
    switch (e.outcome) {
    case TraceEntry::Outcome::Sent:
    case TraceEntry::Outcome::Accepted:
        break;
    case TraceEntry::Outcome::TimedOut:
        line.failed = true;
        notes << (e.bytes.isEmpty()
                      ? QStringLiteral("FAILED: no answer")
                      : QStringLiteral("FAILED: time-out after %1 bytes").arg(e.bytes.size()));
        break;
    case TraceEntry::Outcome::PortClosed:
        line.failed = true;
        notes << QStringLiteral("FAILED: port closed after %1 bytes").arg(e.bytes.size());
        break;
    case TraceEntry::Outcome::Rejected:
        line.failed = true;
        notes << QStringLiteral("FAILED: ") + FaultText(e, p);
        break;
    // A stale answer is not marked as failed. Its command is named only when it differs from the
    // one that was sent.
    case TraceEntry::Outcome::Stale:
        line.stale = true;
        notes << (p.command == e.command
                      ? QStringLiteral("stale answer of 0x%1, passed over").arg(Hex2(p.sequence))
                      : QStringLiteral("stale answer of 0x%1 (CMD %2), passed over")
                            .arg(Hex2(p.sequence))
                            .arg(p.command));
        break;
    }
    // The offset of the start byte is also the number of bytes before it; 0 and -1 both give no
    // note.
    if (p.start > 0)
        notes << QStringLiteral("%1 stray bytes before the frame").arg(p.start);
    if (p.end >= 0 && e.bytes.size() > p.end + 1)
        notes << QStringLiteral("%1 bytes after the end byte").arg(e.bytes.size() - p.end - 1);
    line.outcome = notes.join(QStringLiteral("; "));
    return line;
}

QString TraceLineText(const TraceLine& line) {
    // The time is padded on the left to 12 characters so that the lines align. Empty fields are
    // left out altogether, so a field's position in the line does not tell which column it is.
    QStringList parts = {QStringLiteral("%1").arg(line.time, 12), line.direction, line.commandText};
    for (const QString* field : {&line.data, &line.status, &line.outcome})
        if (!field->isEmpty())
            parts << *field;
    return parts.join(QStringLiteral("  "));
}

QStringList HexLines(const TraceEntry& e) {
    // One flag for each byte of the frame; the dump below looks only at these flags, so all
    // masking must be done before it starts.
    QVector<bool> masked(e.bytes.size(), false);
    if (e.direction == TraceEntry::Direction::Request) {
        const QByteArrayView data = RequestData(e.bytes);
        bool any = false;
        for (const ByteRange& r : PasswordRanges(e.command, data)) {
            for (qsizetype i = r.from; i < r.to; ++i) {
                // The ranges count from the start of the data, which lies 4 bytes into the frame.
                masked[4 + i] = true;
                any = true;
            }
        }
        // The block check is a sum over the password's bytes: it would tell much of it.
        if (any)
            for (qsizetype i = e.bytes.size() - 1 - Frame::BlockCheckSize; i < e.bytes.size() - 1;
                 ++i)
                masked[i] = true;
    }
    QStringList lines;
    for (qsizetype at = 0; at < e.bytes.size(); at += 16) {
        QString hex, chars;
        for (qsizetype i = at; i < at + 16; ++i) {
            if (i >= e.bytes.size()) {
                // Fills a short last line with blanks as wide as a hex pair and its space, so that
                // its characters stand under those of the lines above.
                hex += QStringLiteral("   ");
                continue;
            }
            const quint8 b = quint8(e.bytes[i]);
            hex += (masked[i] ? QStringLiteral("**") : Hex2(b)) + ' ';
            chars += masked[i] ? QLatin1Char('*')
                               : (b >= 0x20 && b < 0x7F ? QLatin1Char(char(b)) : QLatin1Char('.'));
        }
        lines << QStringLiteral("%1  %2 %3").arg(at, 4, 16, QLatin1Char('0')).arg(hex, chars);
    }
    return lines;
}
