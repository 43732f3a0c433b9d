/*
 * Turns the bytes of a check script into steps with expectations, and later compares what a
 * command or run gave with those expectations. ParseScript decodes line by line and hands each
 * step line to ReadStep, which cuts off the expectations, replaces the variables and reads both
 * halves. The readers return a Fault to stop or nothing to go on, and the first Fault ends the
 * parse. One Used object travels through all lines and gathers variable names and values, which
 * end up as the script's variables and secrets. JudgeCommand and JudgeRun take the finished steps
 * and return the misses, and Masked hides the secrets in a text.
 */
#include "check_script.h"

#include "command_line.h"

#include "base/command_codes.h"
#include "base/data_text.h"
#include "base/frame_codec.h"
#include "base/status_word.h"
#include "base/text_codec.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

namespace {

// Space and tab alone separate words here. Another Unicode space, such as a no-break space, stays
// part of the word it stands in.
bool IsBlank(QChar c) {
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

// A caption as compared: lower case, runs of blanks as one.
QString Folded(const QString& caption) {
    // Both sides of a comparison must go through this: "  Syntax   ERROR " and "Syntax error" both
    // become "syntax error".
    return caption.simplified().toLower();
}

// One caption a script may write in quotes, and the bit of the status word it stands for.
struct CaptionBit {
    QString caption;
    quint32 bit;
};

// Built once, on the first call, and shared by the lookup, the list of known captions and the
// reports. The order of the rows is the order in which captions are printed.
const QList<CaptionBit>& CaptionTable() {
    static const QList<CaptionBit> table = [] {
        QList<CaptionBit> rows;
        for (const StatusBitInfo& row : StatusLayout()) {
            // A row without a caption is left out; with it in the table, an empty quoted text
            // would match that row.
            if (row.caption[0] != '\0')
                rows.push_back({QString::fromLatin1(row.caption), row.flag});
        }
        // These two bits are added by hand after the rows taken from StatusLayout.
        rows.push_back({QStringLiteral("Protocol error"), ProtocolErrorBit});
        rows.push_back({QStringLiteral("No printer response"), NoResponseBit});
        return rows;
    }();
    return table;
}

// A reading failure: what was expected where.
struct Fault {
    // Worded to follow "expected ", which ParseScript puts in front. It carries no line number,
    // because ParseScript adds that too.
    QString text;
};

// Replaces each ${NAME} of `text` by its value, noting the value among the secrets. The
// pieces come back in order: literal text, then a value, alternately (a value may be empty).
struct Pieces {
    // For "a${X}b" this is "a", "b" with one value between them. Two variables side by side,
    // "${X}${Y}", give three empty literals, so literal.at(i + 1) exists for each value i.
    QStringList literal; // one more than values
    QStringList values;
};

// The variables a script uses: their names, and their values to be masked.
struct Used {
    // Each name and each value is listed once, however many steps use it.
    QStringList names;
    QStringList values;
};

// Walks the text once and cuts it at each variable. A value is stored without being scanned again,
// so a value that itself holds "${" is taken literally and cannot pull in another variable. An
// unset variable is a fault, while one set to an empty text is accepted.
std::optional<Fault> SplitVariables(const QString& text, const VariableLookup& variables,
                                    Used& used, Pieces& pieces) {
    static const QRegularExpression name(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\}"));
    QString literal;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // A '$' without '{' behind it is ordinary text, also at the end of the text, where mid()
        // gives an empty string.
        if (text.at(i) != QLatin1Char('$') || text.mid(i + 1, 1) != QLatin1String("{")) {
            literal += text.at(i);
            continue;
        }
        // The match starts after "${" and includes the closing brace, which chopped(1) then drops
        // from the name.
        const QRegularExpressionMatch match = name.match(text.mid(i + 2));
        if (!match.hasMatch())
            return Fault{QStringLiteral("a variable name and '}' after '${' (letters, digits "
                                        "and '_'; a text that holds '${' itself can come from a "
                                        "variable)")};
        const QString variable = match.captured(0).chopped(1);
        const std::optional<QString> value = variables(variable);
        if (!value)
            return Fault{QStringLiteral("the variable %1 to be set (it is not)").arg(variable)};
        if (!used.names.contains(variable))
            used.names << variable;
        pieces.literal << literal;
        pieces.values << *value;
        literal.clear();
        // An empty value is nothing to hide, so it is not noted as a secret, though its variable's
        // name is.
        if (!value->isEmpty() && !used.values.contains(*value))
            used.values << *value;
        // Lands on the closing brace, and the loop's ++i steps past it. For "${AB}" at 0 the match
        // "AB}" has length 3, so i becomes 4 and the next round starts at 5.
        i += 2 + match.capturedLength(0) - 1;
    }
    // The rest after the last variable is added even when empty; this keeps the literals one more
    // than the values.
    pieces.literal << literal;
    return std::nullopt;
}

// Joins the pieces again into one text with the values in place. It serves the words of a run and
// the quoted texts of expectations; the data text of a command goes through CommandData instead.
std::optional<Fault> Expand(const QString& text, const VariableLookup& variables, Used& used,
                            QString& out) {
    Pieces pieces;
    if (auto fault = SplitVariables(text, variables, used, pieces))
        return fault;
    out = pieces.literal.at(0);
    for (qsizetype i = 0; i < pieces.values.size(); ++i)
        out += pieces.values.at(i) + pieces.literal.at(i + 1);
    return std::nullopt;
}

// The data text of a command: the escapes apply to the text as written; a variable's value goes
// out as it is.
std::optional<Fault> CommandData(const QString& typed, const VariableLookup& variables, Used& used,
                                 QByteArray& data) {
    // Splitting comes before the escapes are translated. The other way round, a backslash inside a
    // value would be read as an escape. Each literal piece is translated by itself, so an escape
    // cannot reach across a variable.
    Pieces pieces;
    if (auto fault = SplitVariables(typed, variables, used, pieces))
        return fault;
    bool ok = true;
    data = TranslateEscapes(ToCp1251(pieces.literal.at(0), &ok));
    for (qsizetype i = 0; i < pieces.values.size(); ++i) {
        bool valueOk = true;
        data += ToCp1251(pieces.values.at(i), &valueOk);
        // The fault speaks of a variable without repeating its value, so the message does not give
        // a secret away.
        if (!valueOk || pieces.values.at(i).contains(QChar(0)))
            return Fault{QStringLiteral("a value with a Windows-1251 form and no NUL byte in a "
                                        "variable of the data text")};
        bool literalOk = true;
        data += TranslateEscapes(ToCp1251(pieces.literal.at(i + 1), &literalOk));
        ok = ok && literalOk;
    }
    // Reported after the loop, so a bad value is named before a bad literal text, wherever the two
    // stand in the line.
    if (!ok)
        return Fault{QStringLiteral("a data text whose characters have a Windows-1251 form")};
    // The limit is checked on the bytes to be sent, after variables, encoding and escapes, and not
    // on the length of the text in the script.
    if (data.size() > Frame::MaxRequestData)
        return Fault{QStringLiteral("a data text of at most %1 bytes (this one is %2)")
                         .arg(Frame::MaxRequestData)
                         .arg(data.size())};
    return std::nullopt;
}

// --- the expectations ---

struct Token {
    // Tells "accepted" in quotes from the bare word: keywords and numbers must be unquoted,
    // captions and texts quoted.
    bool quoted = false;
    QString text;
    // For a quoted text this keeps the quotes and escapes, and any ${NAME} unreplaced, so that it
    // can be shown in reports.
    QString source; // as written
};

// A double-quoted text from `at` (its opening quote); JSON's escapes. Moves `at` past it.
std::optional<Fault> QuotedText(const QString& line, qsizetype& at, QString& out) {
    // Steps over the opening quote, so that the loop does not take it for the closing one.
    const qsizetype start = at++;
    while (at < line.size()) {
        const QChar c = line.at(at++);
        if (c == QLatin1Char('"'))
            return std::nullopt;
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape; the text is then reported as
        // lacking its closing quote.
        if (at >= line.size())
            break;
        const QChar e = line.at(at++);
        switch (e.unicode()) {
        case '"':
        case '\\':
        case '/':
            out += e;
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        case 'u': {
            bool ok = false;
            const ushort code = line.mid(at, 4).toUShort(&ok, 16);
            if (!ok || line.mid(at, 4).size() != 4)
                return Fault{QStringLiteral("four hexadecimal digits after \\u")};
            out += QChar(code);
            at += 4;
            break;
        }
        default:
            return Fault{
                QStringLiteral("an escape \\\" \\\\ \\t \\n \\r or \\uXXXX, not '\\%1'").arg(e)};
        }
    }
    Q_UNUSED(start);
    return Fault{QStringLiteral("a closing '\"'")};
}

// The expectations' words and quoted texts, item by item (items are separated by commas); a
// '#' outside a quoted text starts a comment.
std::optional<Fault> Tokens(const QString& text, QList<QList<Token>>& items) {
    // Starts with one empty item, so items.back() is valid from the first token on. An empty item
    // is left in the list for ReadExpectations to refuse: "accepted," gives two items, the second
    // empty, and a text of blanks gives one empty item.
    items = {{}};
    qsizetype at = 0;
    while (at < text.size()) {
        const QChar c = text.at(at);
        if (IsBlank(c)) {
            ++at;
        } else if (c == QLatin1Char('#')) {
            break;
        } else if (c == QLatin1Char(',')) {
            items.push_back({});
            ++at;
        } else if (c == QLatin1Char('"')) {
            const qsizetype start = at;
            Token token{true, {}, {}};
            // A comma or '#' between the quotes is consumed here and so does not end the item or
            // start a comment.
            if (auto fault = QuotedText(text, at, token.text))
                return fault;
            token.source = text.mid(start, at - start);
            items.back().push_back(token);
        } else {
            const qsizetype start = at;
            // A word also ends at a quote, so a quoted text may follow it without a blank: answer
            // ~"x" gives the same tokens as answer ~ "x".
            while (at < text.size() && !IsBlank(text.at(at)) &&
                   !QStringLiteral(",#\"").contains(text.at(at)))
                ++at;
            const QString word = text.mid(start, at - start);
            items.back().push_back({false, word, word});
        }
    }
    return std::nullopt;
}

// Shown in messages when an expectation is missing or unknown. A form added to ReadExpectation has
// to be added here too, or scripts' authors will not learn of it.
const QString KnownExpectations = QStringLiteral(
    "accepted, rejected [\"CAPTION\"...], no response, protocol error, set \"CAPTION\"..., "
    "clear \"CAPTION\"..., answer \"TEXT\", answer ~ \"REGEX\", field N = VALUE, "
    "field N in LOW..HIGH, exit N, size N");

// A number as a field may hold it: an optional sign, digits, optionally '.' and digits.
bool ReadDecimal(const QString& text, double& value) {
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+(\\.[0-9]+)?$"));
    if (!number.match(text).hasMatch())
        return false;
    bool ok = false;
    value = text.toDouble(&ok);
    return ok;
}

// Reads the tokens from `from` to the end as captions and adds their bits to `bits`. With no
// tokens left it succeeds and leaves `bits` as it was, which is how a bare "rejected" passes;
// "set" and "clear" check for a caption beforehand.
std::optional<Fault> Captions(const QList<Token>& tokens, qsizetype from, quint32& bits) {
    for (qsizetype i = from; i < tokens.size(); ++i) {
        if (!tokens[i].quoted)
            return Fault{
                QStringLiteral("a status caption in double quotes, not '%1'").arg(tokens[i].text)};
        const quint32 bit = StatusCaptionBit(tokens[i].text);
        if (bit == 0)
            return Fault{QStringLiteral("a status caption (%1), not \"%2\"")
                             .arg(StatusCaptions().join(QStringLiteral(", ")), tokens[i].text)};
        bits |= bit;
    }
    return std::nullopt;
}

// One expectation from its words.
std::optional<Fault> ReadExpectation(const QList<Token>& t, const VariableLookup& variables,
                                     Used& used, Expectation& e) {
    using K = Expectation::Kind;
    // The source is put together from the words as written, with single blanks and with variables
    // still as ${NAME}. It is filled in first because the faults below quote it.
    QStringList parts;
    for (const Token& token : t)
        parts << token.source;
    e.source = parts.join(QLatin1Char(' '));
    // A quoted first token gives an empty head and so matches no keyword. t.value() returns an
    // empty Token past the end, which lets the lookups below ask for words that may not be there.
    const QString head = t.value(0).quoted ? QString() : t.value(0).text.toLower();
    const auto word = [&](qsizetype i) { return t.value(i).quoted ? QString() : t.value(i).text; };
    // Requires exactly n words, so that a forgotten comma, as in "accepted answer", is reported
    // instead of the second word being ignored.
    const auto count = [&](qsizetype n) -> std::optional<Fault> {
        if (t.size() == n)
            return std::nullopt;
        QStringList words;
        for (qsizetype i = 0; i < qMin(n, t.size()); ++i)
            words << t[i].source;
        return Fault{QStringLiteral("a comma or the end of the line after '%1', not '%2'")
                         .arg(words.join(QLatin1Char(' ')), e.source)};
    };
    if (head == QLatin1String("accepted")) {
        e.kind = K::Accepted;
        return count(1);
    }
    if (head == QLatin1String("rejected")) {
        e.kind = K::Rejected;
        return Captions(t, 1, e.bits);
    }
    if (head == QLatin1String("no") && word(1).toLower() == QLatin1String("response")) {
        e.kind = K::NoResponse;
        return count(2);
    }
    if (head == QLatin1String("protocol") && word(1).toLower() == QLatin1String("error")) {
        e.kind = K::ProtocolError;
        return count(2);
    }
    if (head == QLatin1String("set") || head == QLatin1String("clear")) {
        e.kind = head == QLatin1String("set") ? K::Set : K::Clear;
        if (t.size() < 2)
            return Fault{QStringLiteral("a status caption in double quotes after '%1'").arg(head)};
        return Captions(t, 1, e.bits);
    }
    if (head == QLatin1String("answer")) {
        qsizetype at = 1;
        e.kind = K::AnswerEqual;
        // "answer = " is the same as "answer " alone. The sign moves the quoted text from token 1
        // to token 2.
        if (word(1) == QLatin1String("~") || word(1) == QLatin1String("=")) {
            e.kind = word(1) == QLatin1String("~") ? K::AnswerMatch : K::AnswerEqual;
            at = 2;
        }
        if (t.size() != at + 1 || !t[at].quoted)
            return Fault{
                QStringLiteral("a text in double quotes after '%1'")
                    .arg(at == 2 ? QStringLiteral("answer ") + word(1) : QStringLiteral("answer"))};
        if (auto fault = Expand(t[at].text, variables, used, e.text))
            return fault;
        if (e.kind == K::AnswerMatch) {
            // Compiled here just to check it, so that a bad pattern is a reading error with a line
            // number and not a miss while judging. The check follows Expand because a variable's
            // value becomes part of the pattern, special characters included.
            const QRegularExpression pattern(e.text);
            if (!pattern.isValid())
                return Fault{QStringLiteral("a valid regular expression (%1 at offset %2)")
                                 .arg(pattern.errorString())
                                 .arg(pattern.patternErrorOffset())};
        }
        return std::nullopt;
    }
    if (head == QLatin1String("field")) {
        bool ok = false;
        e.field = word(1).toInt(&ok);
        // Fields count from 1, and JudgeCommand relies on that when it subtracts 1 for the index.
        if (!ok || e.field < 1 || e.field > 256)
            return Fault{QStringLiteral("a field number from 1 after 'field'")};
        const QString op = word(2).toLower();
        if (t.size() != 4 || (op != QLatin1String("=") && op != QLatin1String("in")))
            return Fault{QStringLiteral("'field N = VALUE' or 'field N in LOW..HIGH'")};
        // Quotes choose the comparison. Field 2 = 5 compares numbers and holds for "5.00"; field 2
        // = "5" compares the text and does not.
        if (op == QLatin1String("=") && t[3].quoted) {
            e.kind = K::FieldText;
            return Expand(t[3].text, variables, used, e.text);
        }
        e.kind = K::FieldRange;
        if (op == QLatin1String("=")) {
            if (!ReadDecimal(word(3), e.low))
                return Fault{QStringLiteral("a number or a text in double quotes after '='")};
            // A single number is a range with equal ends, so judging needs one numeric case.
            e.high = e.low;
            return std::nullopt;
        }
        // The range must be one word without blanks. "1.5..2.5" splits into "1.5" and "2.5";
        // "1...2" splits into "1" and ".2" and is refused by ReadDecimal.
        const QStringList ends = word(3).split(QStringLiteral(".."));
        if (ends.size() != 2 || !ReadDecimal(ends[0], e.low) || !ReadDecimal(ends[1], e.high) ||
            e.low > e.high)
            return Fault{QStringLiteral("a range LOW..HIGH of two numbers, the lower first")};
        return std::nullopt;
    }
    if (head == QLatin1String("exit") || head == QLatin1String("size")) {
        e.kind = head == QLatin1String("exit") ? K::Exit : K::Size;
        if (auto fault = count(2))
            return fault;
        qint64 value = 0;
        bool ok = false;
        value = word(1).toLongLong(&ok);
        // A size must not be negative, since JudgeRun is given a negative size for a missing file,
        // and that must not equal an expected one.
        if (!ok || value < 0 || (e.kind == K::Exit && value > 255))
            return Fault{e.kind == K::Exit ? QStringLiteral("an exit status from 0 to 255")
                                           : QStringLiteral("a size in bytes")};
        e.number = value;
        return std::nullopt;
    }
    return Fault{QStringLiteral("an expectation (%1), not '%2'").arg(KnownExpectations, e.source)};
}

// The kinds that say how a command ended as a whole. A step may hold one of them at most, while
// status, answer and field expectations can be combined freely.
bool IsOutcome(Expectation::Kind kind) {
    using K = Expectation::Kind;
    return kind == K::Accepted || kind == K::Rejected || kind == K::NoResponse ||
           kind == K::ProtocolError;
}

// Reads the items and checks that they fit the step: exit and size belong to runs, everything else
// to commands. JudgeCommand and JudgeRun pass over each other's kinds without a miss, so a
// misplaced expectation has to be refused here.
std::optional<Fault> ReadExpectations(const QString& text, bool run, const QString& runName,
                                      const VariableLookup& variables, Used& used,
                                      QList<Expectation>& out) {
    QList<QList<Token>> items;
    if (auto fault = Tokens(text, items))
        return fault;
    for (const QList<Token>& item : items) {
        if (item.isEmpty())
            return Fault{QStringLiteral("an expectation after '=>' and after each comma (%1)")
                             .arg(KnownExpectations)};
        Expectation e;
        if (auto fault = ReadExpectation(item, variables, used, e))
            return fault;
        const bool runKind = e.kind == Expectation::Kind::Exit || e.kind == Expectation::Kind::Size;
        if (run && !runKind)
            return Fault{
                QStringLiteral("'exit N' or 'size N' after a run, not '%1'").arg(e.source)};
        if (!run && runKind)
            return Fault{QStringLiteral("an expectation of a command, not '%1' (that is for a run)")
                             .arg(e.source)};
        if (e.kind == Expectation::Kind::Size && runName != QLatin1String("dump"))
            return Fault{QStringLiteral("'size' after a dump only")};
        // `out` holds the items read before this one, so the second outcome of a line is the one
        // that fails.
        if (IsOutcome(e.kind) && std::any_of(out.begin(), out.end(), [](const Expectation& o) {
                return IsOutcome(o.kind);
            }))
            return Fault{QStringLiteral("one outcome only (accepted, rejected, no response or "
                                        "protocol error)")};
        out.push_back(e);
    }
    return std::nullopt;
}

// The last " => " of the line (blanks on both sides): where the step ends and where its
// expectations begin; -1 when there is none.
qsizetype Separator(const QString& line, qsizetype& expectationsAt) {
    // Goes from right to left and skips an arrow without blanks around it, so "a=>b" can stand in
    // a data text. In "ab => cd" the arrow is at 3, the expectations begin at 5 and the step ends
    // at 2.
    for (qsizetype at = line.lastIndexOf(QStringLiteral("=>")); at > 0;
         at = line.lastIndexOf(QStringLiteral("=>"), at - 1)) {
        const bool blankAfter = at + 2 == line.size() || IsBlank(line.at(at + 2));
        if (IsBlank(line.at(at - 1)) && blankAfter) {
            expectationsAt = at + 2;
            qsizetype end = at;
            while (end > 0 && IsBlank(line.at(end - 1)))
                --end;
            return end;
        }
        if (at == 0)
            break;
    }
    return -1;
}

// Works in a fixed order: cut off the expectations, drop the indentation, take "require", then
// read a run or a command. Names in `runNames` are looked for first, so a run's name wins over a
// command code.
std::optional<Fault> ReadStep(const QString& line, const VariableLookup& variables,
                              const QStringList& runNames, Used& used, ScriptStep& step) {
    QString text = line;
    qsizetype expectationsAt = -1;
    const qsizetype end = Separator(text, expectationsAt);
    QString expectations;
    if (end >= 0) {
        // Taken before `text` is shortened, because expectationsAt counts in the whole line.
        expectations = text.mid(expectationsAt);
        text = text.left(end);
    }
    // The leading blanks are indentation.
    qsizetype start = 0;
    while (start < text.size() && IsBlank(text.at(start)))
        ++start;
    text = text.mid(start);
    const QLatin1String require("require");
    // The word must stand alone: a longer word that merely begins with "require" is not the mark.
    if (text.startsWith(require) &&
        (text.size() == require.size() || IsBlank(text.at(require.size())))) {
        step.require = true;
        text = text.mid(require.size());
        while (!text.isEmpty() && IsBlank(text.at(0)))
            text.remove(0, 1);
    }
    if (text.isEmpty())
        return Fault{QStringLiteral("a command or a run before '=>'")};
    // Kept before any variable is replaced, so the step can be printed without its secrets.
    step.text = text;

    // Split before the variables are replaced, so a value with blanks stays one word and an empty
    // value remains as an empty word.
    const QStringList words =
        text.split(QRegularExpression(QStringLiteral("[ \t]+")), Qt::SkipEmptyParts);
    QString runName;
    if (runNames.contains(words.value(0))) {
        step.isRun = true;
        runName = words.value(0);
        for (const QString& word : words) {
            QString expanded;
            if (auto fault = Expand(word, variables, used, expanded))
                return fault;
            // ParseScript has already refused a NUL in the line itself, so one found here came
            // from a variable.
            if (expanded.contains(QChar(0)))
                return Fault{QStringLiteral("words without a NUL byte")};
            step.words << expanded;
        }
    } else {
        // The first space alone divides code from data; further blanks belong to the data, so two
        // spaces after the code give a data text that starts with a space. Blanks at the end of
        // the line also stay in the data when no "=>" follows.
        const qsizetype blank = text.indexOf(QLatin1Char(' '));
        const QString codeText = blank < 0 ? text : text.left(blank);
        // Called for the code, with an empty data text. The data goes through CommandData instead,
        // because its variables must be replaced first.
        const FpcmdCommand command = ParseFpcmdCommand(codeText, QString());
        if (!command.error.isEmpty())
            return Fault{QStringLiteral("a command code (%1 to %2) or a run (%3), not '%4'")
                             .arg(Cmd::First)
                             .arg(Cmd::Last)
                             .arg(runNames.join(QStringLiteral(", ")), codeText)};
        step.code = command.code;
        if (blank >= 0) {
            if (auto fault = CommandData(text.mid(blank + 1), variables, used, step.data))
                return fault;
        }
    }
    if (end >= 0) {
        if (auto fault = ReadExpectations(expectations, step.isRun, runName, variables, used,
                                          step.expectations))
            return fault;
    }
    // Without an outcome of its own a command is to be accepted, a run to end with exit 0.
    using K = Expectation::Kind;
    const bool hasOutcome =
        std::any_of(step.expectations.begin(), step.expectations.end(), [&](const Expectation& e) {
            return step.isRun ? e.kind == K::Exit : IsOutcome(e.kind);
        });
    // A step with other expectations gets the default too: a dump with just "size 9" must also end
    // with exit 0, and a command with just an answer must also be accepted. It is put in front, so
    // its miss is reported first. For a run, e.number keeps its initial 0, matching the words
    // "exit 0".
    if (!hasOutcome) {
        Expectation e;
        e.kind = step.isRun ? K::Exit : K::Accepted;
        e.source = step.isRun ? QStringLiteral("exit 0") : QStringLiteral("accepted");
        step.expectations.prepend(e);
    }
    return std::nullopt;
}

// Names the bits in quotes, in table order, for the reports. A bit without a row in the table adds
// nothing.
QString Bits(quint32 bits) {
    QStringList names;
    for (const CaptionBit& row : CaptionTable()) {
        if (bits & row.bit)
            names << QLatin1Char('"') + row.caption + QLatin1Char('"');
    }
    return names.join(QStringLiteral(" "));
}

QStringList AnswerFields(const CommandOutcome& outcome) {
    // Empty parts are kept, so field numbers do not shift: "a,,b" has three fields, and an empty
    // answer has one empty field.
    return FromCp1251(outcome.answer).split(QLatin1Char(','));
}

QString Quoted(const QString& text) {
    QString out = QStringLiteral("\"");
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            out += QLatin1Char('\\') + c;
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

} // namespace

// 0 means unknown, and Captions relies on that. Both captions are folded, and the first matching
// row counts.
quint32 StatusCaptionBit(const QString& caption) {
    const QString folded = Folded(caption);
    for (const CaptionBit& row : CaptionTable()) {
        if (Folded(row.caption) == folded)
            return row.bit;
    }
    return 0;
}

// Quoted as a script has to write them, for the message about an unknown caption.
QStringList StatusCaptions() {
    QStringList captions;
    for (const CaptionBit& row : CaptionTable())
        captions << QLatin1Char('"') + row.caption + QLatin1Char('"');
    return captions;
}

// Either all lines are read or an error is returned with no steps. The caller tells the two apart
// by script.error.
Script ParseScript(const QByteArray& bytes, const VariableLookup& variables,
                   const QStringList& runNames) {
    Script script;
    Used used;
    QList<QByteArray> lines = bytes.split('\n');
    // A final newline ends the last line and does not start another. Without this, the line count
    // used for an empty script would be one too high.
    if (bytes.endsWith('\n'))
        lines.removeLast();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i + 1);
        QByteArray raw = lines[i];
        if (raw.endsWith('\r'))
            raw.chop(1);
        // A byte order mark would otherwise stick to the first word and keep it from being
        // recognised.
        if (i == 0 && raw.startsWith("\xEF\xBB\xBF"))
            raw.remove(0, 3);
        // Drops what earlier lines gave, so a script with an error cannot be run in part.
        const auto fail = [&](const QString& what) {
            script.steps.clear();
            script.secrets.clear();
            script.variables.clear();
            script.errorLine = number;
            script.error = what;
            return script;
        };
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString line = utf8.decode(raw);
        if (utf8.hasError())
            return fail(QStringLiteral("expected UTF-8 text"));
        if (line.contains(QChar(0)))
            return fail(QStringLiteral("expected text without a NUL byte"));
        // The trimmed copy serves this test alone. ReadStep gets the line as it is, since blanks
        // at its end may belong to a data text. Skipped lines still count in the line numbers.
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        ScriptStep step;
        step.line = number;
        if (auto fault = ReadStep(line, variables, runNames, used, step))
            return fail(QStringLiteral("expected ") + fault->text);
        script.steps.push_back(step);
    }
    if (script.steps.isEmpty()) {
        script.errorLine = int(lines.size());
        script.error = QStringLiteral("expected a step: the script has none");
    }
    script.variables = used.names;
    script.secrets = used.values;
    // The longest first, so that a secret holding another is masked whole.
    std::sort(script.secrets.begin(), script.secrets.end(),
              [](const QString& a, const QString& b) { return a.size() > b.size(); });
    return script;
}

// The first case that applies gives the words, so a failure of the line is named before a
// rejection.
QString OutcomeWords(const CommandOutcome& outcome) {
    if (outcome.Has(NoResponseBit))
        return QStringLiteral("no response");
    if (outcome.Has(ProtocolErrorBit))
        return QStringLiteral("protocol error");
    if (outcome.Has(PortNotOpenBit))
        return QStringLiteral("port not open");
    if (outcome.Has(DataTooLongBit))
        return QStringLiteral("data text too long");
    if (outcome.Rejected())
        return QStringLiteral("rejected (%1)").arg(PrinterErrorCaptions(outcome.flags));
    return QStringLiteral("accepted");
}

// Judges every expectation on its own, so one outcome can give several misses. `held` starts as
// false: a case that breaks off early with `actual` set counts as a miss.
QList<Miss> JudgeCommand(const ScriptStep& step, const CommandOutcome& outcome) {
    using K = Expectation::Kind;
    QList<Miss> misses;
    const QString answer = FromCp1251(outcome.answer);
    for (const Expectation& e : step.expectations) {
        bool held = false;
        QString actual;
        switch (e.kind) {
        case K::Accepted:
            held = !outcome.Failed();
            actual = OutcomeWords(outcome);
            break;
        case K::Rejected:
            // All named bits must be set, but others may be too. With no captions the bits are 0
            // and any rejection will do.
            held = outcome.Rejected() && (outcome.flags & e.bits) == e.bits;
            actual = OutcomeWords(outcome);
            if (outcome.Rejected() && !held)
                actual += QStringLiteral(", clear: ") + Bits(e.bits & ~outcome.flags);
            break;
        case K::NoResponse:
            held = outcome.Has(NoResponseBit);
            actual = OutcomeWords(outcome);
            break;
        case K::ProtocolError:
            held = outcome.Has(ProtocolErrorBit);
            actual = OutcomeWords(outcome);
            break;
        case K::Set:
        case K::Clear: {
            // After a failure of the line the flags are not judged bit by bit; otherwise "clear"
            // could hold merely because no bit was reported. The answer and field cases below do
            // the same.
            if (outcome.LinkFailed()) {
                actual = OutcomeWords(outcome);
                break;
            }
            // The bits that are not as expected. With bits 6 and flags 2, "set" finds 4 missing,
            // while "clear" finds 2 wrongly set.
            const quint32 wrong =
                e.kind == K::Set ? e.bits & ~outcome.flags : e.bits & outcome.flags;
            held = wrong == 0;
            actual = (e.kind == K::Set ? QStringLiteral("clear: ") : QStringLiteral("set: ")) +
                     Bits(wrong);
            break;
        }
        case K::AnswerEqual:
        case K::AnswerMatch:
            if (outcome.LinkFailed()) {
                actual = OutcomeWords(outcome);
                break;
            }
            // Equality covers the whole answer, upper and lower case included. A regular
            // expression may match anywhere in it unless it is anchored with ^ and $.
            held = e.kind == K::AnswerEqual ? answer == e.text
                                            : QRegularExpression(e.text).match(answer).hasMatch();
            actual = QStringLiteral("answer ") + Quoted(answer);
            break;
        case K::FieldText:
        case K::FieldRange: {
            if (outcome.LinkFailed()) {
                actual = OutcomeWords(outcome);
                break;
            }
            const QStringList fields = AnswerFields(outcome);
            // Asking for field 4 of "a,b,c" is a miss that gives the number of fields, and at()
            // below stays within the list.
            if (e.field > fields.size()) {
                actual = QStringLiteral("the answer %1 has %2 fields")
                             .arg(Quoted(answer))
                             .arg(fields.size());
                break;
            }
            const QString field = fields.at(e.field - 1);
            actual = QStringLiteral("field %1 = %2").arg(e.field).arg(Quoted(field));
            double value = 0;
            // A text is compared with its blanks; a number is trimmed first. A field that is not a
            // plain decimal fails the range instead of counting as 0.
            held = e.kind == K::FieldText
                       ? field == e.text
                       : ReadDecimal(field.trimmed(), value) && value >= e.low && value <= e.high;
            break;
        }
        case K::Exit:
        case K::Size:
            // ReadExpectations does not let these into a command's step; they are listed to
            // complete the switch.
            held = true; // a run's
            break;
        }
        if (!held)
            misses.push_back({e.source, actual});
    }
    return misses;
}

// Compares the exit status and size, both exactly; other kinds are passed over. A missing file
// cannot meet a size, not even "size 0", because its size is given as a negative number.
QList<Miss> JudgeRun(const ScriptStep& step, int exitCode, qint64 size) {
    QList<Miss> misses;
    for (const Expectation& e : step.expectations) {
        if (e.kind == Expectation::Kind::Exit && exitCode != e.number)
            misses.push_back({e.source, QStringLiteral("exit %1").arg(exitCode)});
        if (e.kind == Expectation::Kind::Size && size != e.number)
            misses.push_back({e.source, size < 0 ? QStringLiteral("no file")
                                                 : QStringLiteral("size %1").arg(size)});
    }
    return misses;
}

bool ExpectsLinkFailure(const ScriptStep& step) {
    return std::any_of(step.expectations.begin(), step.expectations.end(),
                       [](const Expectation& e) {
                           return e.kind == Expectation::Kind::NoResponse ||
                                  e.kind == Expectation::Kind::ProtocolError;
                       });
}

// Taken from the third word, after variables are replaced. A dump with fewer words gives an empty
// name.
QString SizedFile(const ScriptStep& step) {
    const bool sized =
        std::any_of(step.expectations.begin(), step.expectations.end(),
                    [](const Expectation& e) { return e.kind == Expectation::Kind::Size; });
    return sized && step.words.value(0) == QLatin1String("dump") ? step.words.value(2) : QString();
}

// Works through the list in the order given and does not sort it, so the longest must come first,
// as ParseScript leaves them. With "abcd" before "abcdef", the text "abcdef" would become "****ef"
// and show the end of the longer secret.
QString Masked(QString text, const QStringList& secrets) {
    for (const QString& secret : secrets) {
        // A value of one to three characters cannot be told from the numbers of an answer: masking
        // it there would hide the answer, not the secret.
        if (secret.size() >= MinMaskedLength)
            text.replace(secret, QStringLiteral("****"));
    }
    return text;
}
