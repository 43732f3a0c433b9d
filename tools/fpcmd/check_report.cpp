/*
 * Turns the records of a script's run into report text: a line or a compact JSON object for each
 * step, a summary in either form, and a JUnit document. Summarise comes first, since its counts
 * feed both summary forms and the JUnit header. The plain line and the XML share their wording
 * through CameBack and MissText, while StepJson lays out its own fields. Answers and messages are
 * masked before they are quoted or escaped, because escaping could change a secret so that it no
 * longer matched. The step functions follow `step` without a test, so each record needs it set.
 */
#include "check_report.h"

#include "base/text_codec.h"
#include "link/trace_text.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// The switch has no default, so a compiler can warn when a verdict is added and not handled.
// "FAIL" is in capitals to stand out in the plain line; StepJson lowers it.
QString VerdictWord(StepRecord::Verdict verdict) {
    switch (verdict) {
    case StepRecord::Verdict::Passed:
        return QStringLiteral("pass");
    case StepRecord::Verdict::Failed:
        return QStringLiteral("FAIL");
    case StepRecord::Verdict::Skipped:
        break;
    }
    return QStringLiteral("skipped");
}

QString StatusHex(const CommandOutcome& outcome) {
    QStringList bytes;
    // Two digits a byte, padded with a zero, so that the columns stay aligned: 0x08 gives "08" and
    // 0xB8 gives "B8".
    for (const quint8 b : outcome.status)
        bytes << QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    return bytes.join(QLatin1Char(' '));
}

// The answer as a JSON string, quotes included.
QString JsonQuoted(const QString& text) {
    // Qt writes only whole arrays or objects as a document, so the text is wrapped in an array of
    // one and the brackets are cut off again: a"b becomes ["a\"b"] and then "a\"b".
    const QByteArray array = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(array.mid(1, array.size() - 2));
}

// A run's messages on the step's one line: a control character (a file name may hold a line
// feed) as \xNN.
QString OneLine(QString text) {
    // Goes from the end to the start because a replacement makes the text three characters longer;
    // positions still to be visited do not move. A line feed between a and b gives a\x0ab.
    for (qsizetype i = text.size() - 1; i >= 0; --i) {
        const ushort u = text.at(i).unicode();
        if (u < 0x20 || u == 0x7F)
            text.replace(i, 1, QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0')));
    }
    return text;
}

// A run and a printer command fill different fields of the record, so the step's kind decides
// which are read. A run with exit code 2, one message "no such file" and size -1 gives "exit 2 (no
// such file)": a negative size means there is none to show.
QString CameBack(const StepRecord& r, const QStringList& secrets) {
    if (r.step->isRun) {
        QString text = QStringLiteral("exit %1").arg(r.exitCode);
        if (!r.messages.isEmpty())
            text += QStringLiteral(" (%1)").arg(
                OneLine(Masked(r.messages.join(QStringLiteral("; ")), secrets)));
        if (r.size >= 0)
            text += QStringLiteral(", size %1").arg(r.size);
        return text;
    }
    // The answer is decoded from CP1251 before masking, since the secrets are Unicode strings. The
    // three texts go into one arg() call, so a "%1" inside an answer is not taken for a
    // placeholder.
    return QStringLiteral("%1, answer %2, status %3")
        .arg(OutcomeWords(r.outcome), JsonQuoted(Masked(FromCp1251(r.outcome.answer), secrets)),
             StatusHex(r.outcome));
}

QString MissText(const Miss& miss, const QStringList& secrets) {
    return QStringLiteral("expected %1, got %2").arg(miss.expected, Masked(miss.actual, secrets));
}

QString StepName(const ScriptStep& step) {
    return (step.require ? QStringLiteral("require ") : QString()) + step.text;
}

// Text for XML 1.0: the markup characters as entities, control characters (which it cannot
// hold) and lone surrogates as \xNN.
QString XmlText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const ushort u = c.unicode();
        // The order of the tests matters. Tab and line feed are let through before the control
        // character test would catch them; a carriage return is caught and becomes \x0d. A
        // surrogate pair is copied whole and `i++` steps over its second half, so the test after
        // it sees only lone surrogates, written with four digits, such as \xd83d.
        if (c == QLatin1Char('&'))
            out += QStringLiteral("&amp;");
        else if (c == QLatin1Char('<'))
            out += QStringLiteral("&lt;");
        else if (c == QLatin1Char('>'))
            out += QStringLiteral("&gt;");
        else if (c == QLatin1Char('"'))
            out += QStringLiteral("&quot;");
        else if (u == '\t' || u == '\n')
            out += c;
        else if (u < 0x20 || u == 0xFFFE || u == 0xFFFF)
            out += QStringLiteral("\\x%1").arg(u, 2, 16, QLatin1Char('0'));
        else if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            out += text.mid(i++, 2);
        else if (c.isSurrogate())
            out += QStringLiteral("\\x%1").arg(u, 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// Whole-number arithmetic, with the milliseconds padded to three digits: 1009 gives "1.009", where
// without the padding it would read 1.9.
QString Seconds(qint64 ms) {
    return QStringLiteral("%1.%2").arg(ms / 1000).arg(ms % 1000, 3, 10, QLatin1Char('0'));
}

} // namespace

// Adds each comparison as 0 or 1, so a record raises exactly one of the three counts and together
// they equal `steps`. The time is the caller's own and not the sum of the steps' times.
ScriptSummary Summarise(const QString& script, const QList<StepRecord>& records, qint64 ms,
                        const QString& stopped) {
    ScriptSummary s;
    s.script = script;
    s.steps = int(records.size());
    for (const StepRecord& r : records) {
        s.passed += r.verdict == StepRecord::Verdict::Passed;
        s.failed += r.verdict == StepRecord::Verdict::Failed;
        s.skipped += r.verdict == StepRecord::Verdict::Skipped;
    }
    s.ms = ms;
    s.stopped = stopped;
    return s;
}

QByteArray StepLine(const StepRecord& r, const QStringList& secrets) {
    // The step's text is put in last, so that a percent sign in it can't be mistaken for a later
    // placeholder. The parts that follow are appended with + for the same reason.
    QString line =
        QStringLiteral("%1 (line %2) %3").arg(r.number).arg(r.step->line).arg(StepName(*r.step));
    // Nothing came back from a skipped step, so its outcome and time hold only defaults and are
    // not shown.
    if (r.verdict == StepRecord::Verdict::Skipped)
        return (line + QStringLiteral(": skipped (%1)").arg(r.why)).toUtf8();
    line += QStringLiteral(" -> ") + CameBack(r, secrets) + QStringLiteral(": ") +
            VerdictWord(r.verdict);
    if (!r.misses.isEmpty()) {
        QStringList misses;
        for (const Miss& miss : r.misses)
            misses << MissText(miss, secrets);
        line += QStringLiteral(" (%1)").arg(misses.join(QStringLiteral("; ")));
    }
    return (line + QStringLiteral(", %1 ms").arg(r.ms)).toUtf8();
}

// Gives the fields common to all steps, then either the reason for the skip or what came back.
// QJsonObject keeps its keys sorted, so the order of the assignments does not show in the output.
QByteArray StepJson(const StepRecord& r, const QStringList& secrets) {
    QJsonObject o;
    o[QStringLiteral("step")] = r.number;
    o[QStringLiteral("line")] = r.step->line;
    o[QStringLiteral("text")] = StepName(*r.step);
    o[QStringLiteral("result")] = VerdictWord(r.verdict).toLower();
    if (r.verdict == StepRecord::Verdict::Skipped) {
        o[QStringLiteral("why")] = r.why;
    } else {
        o[QStringLiteral("ms")] = r.ms;
        if (r.step->isRun) {
            o[QStringLiteral("exit")] = r.exitCode;
            // The messages are joined with a NUL, masked as one text and split again, which gives
            // back the list. Skipping empty parts matters for a run without messages: splitting
            // its empty text would otherwise give one empty message instead of an empty array.
            o[QStringLiteral("messages")] = QJsonArray::fromStringList(
                Masked(r.messages.join(QChar(0)), secrets).split(QChar(0), Qt::SkipEmptyParts));
            // Without a size the key is left out, so a reader never meets the -1.
            if (r.size >= 0)
                o[QStringLiteral("size")] = r.size;
        } else {
            o[QStringLiteral("command")] = r.outcome.command;
            o[QStringLiteral("outcome")] = OutcomeWords(r.outcome);
            QJsonArray status;
            for (const quint8 b : r.outcome.status)
                status.append(int(b));
            o[QStringLiteral("status")] = status;
            // StatusBitNames gets a bare pointer and no length, so the status array must stay as
            // long as that function expects.
            o[QStringLiteral("bits")] =
                QJsonArray::fromStringList(StatusBitNames(r.outcome.status.data()));
            o[QStringLiteral("answer")] = Masked(FromCp1251(r.outcome.answer), secrets);
        }
        // Present for each step that was taken, as an empty array when all its expectations held.
        QJsonArray misses;
        for (const Miss& miss : r.misses)
            misses.append(QJsonObject{{QStringLiteral("expected"), miss.expected},
                                      {QStringLiteral("actual"), Masked(miss.actual, secrets)}});
        o[QStringLiteral("failures")] = misses;
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The time is in seconds here and in milliseconds in SummaryJson. Five steps in 1234 ms might read
// "a.txt: 5 steps, 3 passed, 1 failed, 1 skipped, 1.234 s", followed by the reason if the script
// stopped early.
QByteArray SummaryLine(const ScriptSummary& s) {
    QString line = QStringLiteral("%1: %2 steps, %3 passed, %4 failed, %5 skipped, %6 s")
                       .arg(s.script)
                       .arg(s.steps)
                       .arg(s.passed)
                       .arg(s.failed)
                       .arg(s.skipped)
                       .arg(Seconds(s.ms));
    if (!s.stopped.isEmpty())
        line += QStringLiteral("; ") + s.stopped;
    return line.toUtf8();
}

// The fields are nested under "summary" so that a program reading the output can tell this object
// from those of the steps. "stopped" appears only when the script ended early.
QByteArray SummaryJson(const ScriptSummary& s) {
    QJsonObject summary{
        {QStringLiteral("script"), s.script},   {QStringLiteral("steps"), s.steps},
        {QStringLiteral("passed"), s.passed},   {QStringLiteral("failed"), s.failed},
        {QStringLiteral("skipped"), s.skipped}, {QStringLiteral("ms"), s.ms}};
    if (!s.stopped.isEmpty())
        summary[QStringLiteral("stopped")] = s.stopped;
    return QJsonDocument(QJsonObject{{QStringLiteral("summary"), summary}})
        .toJson(QJsonDocument::Compact);
}

QByteArray JUnitXml(const ScriptSummary& s, const QList<StepRecord>& records,
                    const QStringList& secrets) {
    const QString suite = XmlText(QFileInfo(s.script).fileName());
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    // Both the outer and the inner element carry these same attributes, as there is just one
    // suite. Errors are fixed at 0 because each failed step is counted as a failure.
    const QString counts = QStringLiteral("tests=\"%1\" failures=\"%2\" errors=\"0\" "
                                          "skipped=\"%3\" time=\"%4\"")
                               .arg(s.steps)
                               .arg(s.failed)
                               .arg(s.skipped)
                               .arg(Seconds(s.ms));
    xml += QStringLiteral("<testsuites name=\"fpcmd check\" %1>\n").arg(counts);
    xml += QStringLiteral("  <testsuite name=\"%1\" %2>\n").arg(suite, counts);
    for (const StepRecord& r : records) {
        // The number is padded to three digits so that a viewer sorting by name keeps the script's
        // order, 007 before 012. It also keeps the names of repeated steps apart.
        const QString name = QStringLiteral("%1 (line %2) %3")
                                 .arg(r.number, 3, 10, QLatin1Char('0'))
                                 .arg(r.step->line)
                                 .arg(StepName(*r.step));
        // The start tag is left open here; the skipped branch and the normal path each close it
        // with their own ">".
        xml += QStringLiteral("    <testcase classname=\"%1\" name=\"%2\" time=\"%3\"")
                   .arg(suite, XmlText(name), Seconds(r.ms));
        if (r.verdict == StepRecord::Verdict::Skipped) {
            xml += QStringLiteral(">\n      <skipped message=\"%1\"/>\n    </testcase>\n")
                       .arg(XmlText(r.why));
            continue;
        }
        xml += QStringLiteral(">\n");
        // The failure element depends on the misses, while the count in the header comes from the
        // verdict. The two agree only if a failed record has at least one miss and a passed one
        // has none.
        if (!r.misses.isEmpty()) {
            // One failure a test case (as CI servers read it), each miss in its text.
            QStringList messages;
            QString text;
            for (const Miss& miss : r.misses) {
                messages << MissText(miss, secrets);
                text += QStringLiteral("expected: %1\nactual: %2\n")
                            .arg(miss.expected, Masked(miss.actual, secrets));
            }
            // The joined messages go into the attribute as a short form, and the body gives
            // expected and actual on lines of their own. Escaping is done last, on the finished
            // texts.
            xml +=
                QStringLiteral("      <failure type=\"expectation\" message=\"%1\">%2</failure>\n")
                    .arg(XmlText(messages.join(QStringLiteral("; "))), XmlText(text));
        }
        xml += QStringLiteral("      <system-out>%1</system-out>\n    </testcase>\n")
                   .arg(XmlText(CameBack(r, secrets)));
    }
    xml += QStringLiteral("  </testsuite>\n</testsuites>\n");
    // The encoding has to match the one named in the XML declaration above.
    return xml.toUtf8();
}
