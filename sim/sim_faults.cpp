/*
 * Turns fault texts into rules, picks the rules that hit each answer and builds the spoiled bytes.
 * ParseFault fills a SimFault for the rule list. Draw walks that list once per answer, spends
 * counts and random draws, and merges the hits into one SimFaultPlan, which Shape then applies to
 * the frame. Draw and Shape share one random generator, so a seed repeats a run only if the rules
 * and calls come in the same order. Shape does not act on silence or delay: the plan only carries
 * them to the caller.
 */
#include "sim/sim_faults.h"

#include <QStringList>
#include <algorithm>

namespace {

// The kinds by the names a fault text and the notes of an answer give them.
const struct {
    const char* name;
    SimFaultKind kind;
} Kinds[] = {
    {"silence", SimFaultKind::Silence},   {"garbage", SimFaultKind::Garbage},
    {"badbcc", SimFaultKind::BadBcc},     {"badseq", SimFaultKind::WrongSeq},
    {"badcmd", SimFaultKind::WrongCmd},   {"dup", SimFaultKind::Duplicate},
    {"truncate", SimFaultKind::Truncate}, {"delay", SimFaultKind::Delay},
    {"tail", SimFaultKind::Trailing},
};

// ParseFault reads the same table, so a new kind needs a line there as well as a case in Draw.
// Without the line its note would be empty and no text could name it.
QString KindName(SimFaultKind kind) {
    for (const auto& k : Kinds) {
        if (k.kind == kind)
            return QString::fromLatin1(k.name);
    }
    return QString();
}

} // namespace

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
    bool known = false;
    for (const auto& k : Kinds) {
        if (head == QLatin1String(k.name)) {
            f.kind = k.kind;
            known = true;
        }
    }
    if (!known)
        return fail(QStringLiteral("unknown fault kind \"%1\"").arg(head));
    // A value is accepted with any kind, but Draw uses it only for garbage, truncate, delay and
    // tail. "garbage=" fails here, as an empty text is no number; "garbage=0" passes and means the
    // default.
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
        // ":0" is accepted: such a rule never hits, and the next Draw drops it.
        f.count = tail.mid(1).toInt(&ok);
        if (!ok || f.count < 0)
            return fail(QStringLiteral("bad count \"%1\"").arg(tail.mid(1)));
    } else if (tail.startsWith(QLatin1Char('@'))) {
        bool ok = false;
        // A negative count makes Hits go by the probability.
        f.count = -1;
        f.probability = tail.mid(1).toDouble(&ok);
        if (!ok || f.probability < 0.0 || f.probability > 1.0)
            return fail(QStringLiteral("bad probability \"%1\"").arg(tail.mid(1)));
    } else {
        f.count = -1;
        f.probability = 1.0;
    }
    // The caller's rule is written only here, so a failed parse leaves it as it was.
    fault = f;
    return true;
}

// The defaults named in this text (8, 4, half) are set in Draw and Shape, so a change there must
// be repeated here.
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

bool SimFaults::Hits(SimFault& fault) {
    // While count is 0 or more the probability plays no part. A rule with count 3 hits three
    // times, and the third hit brings it to 0.
    if (fault.count >= 0) {
        if (fault.count == 0)
            return false;
        --fault.count;
        return true;
    }
    // A certain hit takes nothing from the generator, so adding such a rule does not by itself
    // shift the draws of the others.
    if (fault.probability >= 1.0)
        return true;
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    return uniform(random_) < fault.probability;
}

QByteArray SimFaults::RandomFill(int length) {
    QByteArray bytes;
    bytes.reserve(length);
    // A forbidden byte is drawn again rather than replaced, so the fill may use more draws than it
    // has bytes. Length 0 leaves the generator untouched.
    while (bytes.size() < length) {
        const quint8 b = quint8(random_() & 0xFF);
        if (b != Frame::Start && b != Frame::End)
            bytes.append(char(b));
    }
    return bytes;
}

SimFaultPlan SimFaults::Draw() {
    SimFaultPlan plan;
    QStringList notes;
    // The loop does not stop at a hit, not even at silence: several rules can spoil one answer,
    // and each hit uses up its own count.
    for (SimFault& f : rules_) {
        if (!Hits(f))
            continue;
        notes << KindName(f.kind);
        switch (f.kind) {
        case SimFaultKind::Silence:
            plan.silence = true;
            break;
        case SimFaultKind::Garbage:
            // Amounts add up over the rules: "garbage" and "garbage=3" hitting together give 8 + 3
            // = 11 bytes.
            plan.garbage += f.value > 0 ? f.value : 8;
            break;
        case SimFaultKind::BadBcc:
            plan.badBcc = true;
            break;
        case SimFaultKind::WrongSeq:
            plan.wrongSeq = true;
            break;
        case SimFaultKind::WrongCmd:
            plan.wrongCmd = true;
            break;
        case SimFaultKind::Duplicate:
            plan.duplicate = true;
            break;
        case SimFaultKind::Truncate:
            // Here the last hit wins. A value of 0 means half the frame, unlike the plan's initial
            // -1, which keeps it whole.
            plan.truncate = f.value;
            break;
        case SimFaultKind::Delay:
            // Widened before multiplying, as even 3 seconds in nanoseconds would overflow 32 bits.
            plan.delayNs += qint64(f.value) * 1000000;
            break;
        case SimFaultKind::Trailing:
            plan.trailing += f.value > 0 ? f.value : 4;
            break;
        }
    }
    // Used-up rules go only after the loop, because erasing inside it would invalidate the
    // iteration. Rules with count -1 stay.
    rules_.erase(std::remove_if(rules_.begin(), rules_.end(),
                                [](const SimFault& f) { return f.count == 0; }),
                 rules_.end());
    plan.note = notes.join(QLatin1Char(','));
    return plan;
}

QByteArray SimFaults::Shape(const SimFaultPlan& plan, const SimFrame& request,
                            const SimAnswer& answer) {
    quint8 seq = request.seq;
    // The result always differs from the request's number and stays within 0x20..0x7E: 0x41
    // becomes 0x42, and 0x7E wraps to 0x20.
    if (plan.wrongSeq)
        seq = seq >= 0x7E || seq < 0x20 ? 0x20 : quint8(seq + 1);
    const quint8 command = plan.wrongCmd ? quint8(request.command ^ 0x01) : request.command;
    QByteArray bytes = BuildAnswerFrame(seq, command, answer);
    if (plan.badBcc) {
        // Flipping the lowest bit always changes the digit, for example '4' (0x34) to '5' (0x35).
        char& digit = bytes[bytes.size() - 2];
        digit = char(digit ^ 0x01);
    }
    if (plan.truncate >= 0) {
        // At least one byte is always cut off: of a 20-byte frame, truncate=50 keeps 19 and
        // truncate=0 keeps 10.
        const int keep = plan.truncate > 0 ? std::min(plan.truncate, int(bytes.size()) - 1)
                                           : int(bytes.size()) / 2;
        bytes.truncate(keep);
    }
    QByteArray payload = RandomFill(plan.garbage) + bytes + RandomFill(plan.trailing);
    // The second copy carries the same spoiled frame, but follows the trailing bytes and has no
    // garbage or tail of its own.
    if (plan.duplicate)
        payload += bytes;
    return payload;
}
