/*
 * Turns fpsim's command line into an FpsimOptions and holds the help text. One loop splits off an
 * inline value, handles the plain switches, fetches a value for the other options and stores it
 * after a check; compound values such as N=PWD go through the small parsers above it. The first
 * bad argument ends the parsing with a message in `error`, while options read before it stay
 * filled in, so the caller has to look at `error` before using the rest. Files named here are not
 * opened, only their names are kept.
 */
#include "fpsim_options.h"

#include "base/readings.h"
#include "base/text_codec.h"

namespace {
constexpr int MaxVatRate = 99;
// One hour in milliseconds, the upper limit for both --latency and --slow.
constexpr int MaxMs = 3600000;

// Whole decimal number of digits only, within 0..max; -1 otherwise.
int WholeNumber(const QString& text, int max) {
    qint64 value = 0;
    // -1 can stand for failure because a valid result is never below 0; callers test the sign
    // instead of a separate flag.
    return ReadWholeNumber(text.toLatin1(), max, value) ? int(value) : -1;
}

// "N=PWD": operator 1..13 and a password without commas (the receipt-opening text separates its
// fields with them). An empty password is a password too.
bool ParsePassword(const QString& text, int& operatorNumber, QByteArray& password) {
    // The first equals sign separates the parts, so a password may contain more of them: 3=a=b is
    // operator 3 with the password a=b.
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    operatorNumber = WholeNumber(text.left(eq), SimEngine::Operators);
    const QString pwd = text.mid(eq + 1);
    bool ok = false;
    password = ToCp1251(pwd, &ok);
    // The lower bound refuses operator 0 as well as the -1 of a number that did not parse. Both
    // outputs may have been written by then, so the caller must not use them after false.
    return operatorNumber >= 1 && ok && !pwd.contains(QLatin1Char(','));
}

// "CODE=MS": a command code 0..255 and the milliseconds it takes, up to an hour.
bool ParseSlow(const QString& text, int& command, qint64& ms) {
    const int eq = text.indexOf(QLatin1Char('='));
    if (eq < 0)
        return false;
    command = WholeNumber(text.left(eq), 255);
    ms = WholeNumber(text.mid(eq + 1), MaxMs);
    // 69=4000 gives command 69 and 4000 ms. A part that is not a number or is over its limit has
    // become -1 and fails here.
    return command >= 0 && ms >= 0;
}

// "A,B,C,D": four whole percentages.
bool ParseVatRates(const QString& text, std::array<int, 4>& rates) {
    const QStringList parts = text.split(QLatin1Char(','));
    // A short or long list is refused before any rate is written, so 20,9,5 leaves `rates`
    // untouched.
    if (parts.size() != 4)
        return false;
    for (int i = 0; i < 4; ++i) {
        // Rates are stored as they are read: if the third is bad, the first two have already been
        // replaced. The caller then reports an error.
        rates[size_t(i)] = WholeNumber(parts[i], MaxVatRate);
        if (rates[size_t(i)] < 0)
            return false;
    }
    return true;
}
} // namespace

// Takes the arguments without the program name. --help and --version do not end the loop, so a
// later bad argument still sets `error`; main looks at help first, then version, then the error.
FpsimOptions ParseFpsimArguments(const QStringList& args) {
    FpsimOptions o;
    for (int i = 0; i < args.size(); ++i) {
        QString name = args[i];
        QString value;
        bool inlineValue = false;
        const int eq = name.indexOf(QLatin1Char('='));
        // Splits at the first equals sign only, so --slow=69=4000 becomes --slow with the value
        // 69=4000. The flag is needed besides the value: --link= has an empty inline value and
        // must not take the next argument instead.
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            inlineValue = true;
        }
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            o.help = true;
            continue;
        }
        // With an inline value this switch does not match, and --version=1 ends up below as an
        // unknown option.
        if (name == QLatin1String("--version") && !inlineValue) {
            o.version = true;
            continue;
        }
        if (name == QLatin1String("--log-passwords") && !inlineValue) {
            o.logPasswords = true;
            continue;
        }
        // A name in either list must also have a branch in the chain below; without one its value
        // would be accepted and dropped without a message.
        static const QStringList withValue = {
            QStringLiteral("--link"),  QStringLiteral("--baud"),    QStringLiteral("--articles"),
            QStringLiteral("--fault"), QStringLiteral("--latency"), QStringLiteral("--log"),
            QStringLiteral("--seed"),  QStringLiteral("--unset"),   QStringLiteral("--password"),
            QStringLiteral("--vat"),   QStringLiteral("--slow")};
        static const QStringList files = {QStringLiteral("--fm"), QStringLiteral("--code"),
                                          QStringLiteral("--logo-out")};
        // Arguments that are not options end here too, since fpsim takes no positional ones. The
        // message quotes the whole argument, with any inline value.
        if (!withValue.contains(name) && !files.contains(name)) {
            o.error = QStringLiteral("unknown option \"%1\"").arg(args[i]);
            return o;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                o.error = QStringLiteral("%1 needs a value").arg(name);
                return o;
            }
            // Moving the index on keeps the loop from reading the value as an option. The value is
            // taken whole, so a path with an equals sign in it is not split.
            value = args[++i];
        }
        // Each branch clears this for a value it refuses, and the shared message after the chain
        // reports it.
        bool ok = true;
        if (name == QLatin1String("--link")) {
            ok = !value.isEmpty();
            o.link = value;
        } else if (name == QLatin1String("--baud")) {
            o.baud = value.toInt(&ok);
            // 0 is refused, so an unpaced line is asked for by leaving --baud out.
            ok = ok && o.baud > 0 && o.baud <= 4000000;
        } else if (name == QLatin1String("--articles")) {
            ok = !value.isEmpty();
            o.articles = value;
        } else if (name == QLatin1String("--fault")) {
            SimFault fault;
            QString why;
            // Returns on its own instead of clearing `ok`, so that the message can carry the
            // parser's reason.
            if (!ParseFault(value, fault, &why)) {
                o.error = QStringLiteral("--fault %1: %2").arg(value, why);
                return o;
            }
            o.faults.push_back(fault);
        } else if (name == QLatin1String("--latency")) {
            o.latencyMs = value.toLongLong(&ok);
            ok = ok && o.latencyMs >= 0 && o.latencyMs <= MaxMs;
        } else if (name == QLatin1String("--slow")) {
            int command = 0;
            qint64 ms = 0;
            ok = ParseSlow(value, command, ms);
            // Stored only after the check, because a failed parse can leave -1 as the command. A
            // second --slow for the same code replaces the first.
            if (ok)
                o.slowMs[command] = ms;
        } else if (name == QLatin1String("--log")) {
            ok = !value.isEmpty();
            o.log = value;
        } else if (name == QLatin1String("--seed")) {
            o.seed = value.toUInt(&ok);
        } else if (name == QLatin1String("--unset")) {
            static const QStringList known = {QStringLiteral("fiscalised"),
                                              QStringLiteral("serial"), QStringLiteral("taxrates"),
                                              QStringLiteral("clock")};
            // The match is exact and case-sensitive: Clock is refused.
            ok = known.contains(value);
            o.unset << value;
        } else if (name == QLatin1String("--password")) {
            int number = 0;
            QByteArray password;
            ok = ParsePassword(value, number, password);
            // A repeated --password for the same operator replaces the earlier one.
            if (ok)
                o.passwords[number] = password;
        } else if (name == QLatin1String("--vat")) {
            ok = ParseVatRates(value, o.vatRates);
            // Becomes true only once all four rates have passed.
            o.vatRatesGiven = ok;
        } else if (name == QLatin1String("--fm")) {
            // Only an empty name is caught here; whether the file exists or has the 327680 bytes
            // the help asks for is not checked at this point.
            ok = !value.isEmpty();
            o.fmImage = value;
        } else if (name == QLatin1String("--code")) {
            ok = !value.isEmpty();
            o.codeImage = value;
        } else if (name == QLatin1String("--logo-out")) {
            ok = !value.isEmpty();
            o.logoOut = value;
        }
        // Ends the parsing at the first refused value, so whatever a branch has already stored
        // from it comes back together with an error.
        if (!ok) {
            o.error = QStringLiteral("bad value \"%1\" for %2").arg(value, name);
            return o;
        }
    }
    return o;
}

// The fault list comes from FaultHelp and is set between two fixed texts. The limits and defaults
// in those texts are typed in by hand, not built from the constants: a change to MaxVatRate, the
// operator count or the names --unset knows has to be repeated here.
QString FpsimUsage() {
    return QStringLiteral(
               "Usage: fpsim [--link PATH] [--baud N] [--articles FILE.ART] [--fault FAULT]...\n"
               "             [--latency MS] [--log FILE] [--log-passwords] [--seed N]\n"
               "             [--unset WHAT]...\n"
               "             [--password N=PWD]... [--vat A,B,C,D] [--fm FILE] [--code FILE]\n"
               "             [--logo-out FILE.pbm] [--slow CODE=MS]...\n"
               "\n"
               "A virtual fiscal printer on a pseudo-terminal. The first line of standard output\n"
               "is the terminal's device path; connect fptest or fpcmd to it. The printer answers\n"
               "until it gets SIGINT, SIGTERM or SIGHUP, then removes its link and exits with 0.\n"
               "\n"
               "Options:\n"
               "  --link PATH      keep a symbolic link to the device at PATH (a stale link there\n"
               "                   is replaced; anything else there is left alone and is an "
               "error)\n"
               "  --baud N         pace the line at N bit/s: 10 bits a byte, for the request's\n"
               "                   bytes and the answer's (default: unpaced, answers leave at "
               "once)\n"
               "  --articles FILE  program the articles of this article file (.ART) instead of "
               "the\n"
               "                   sample articles\n"
               "  --fault FAULT    inject a fault into answers; may be given more than once\n"
               "  --latency MS     pause between the end of a request and its answer (default 0)\n"
               "  --slow CODE=MS   the printer takes MS milliseconds to carry out command CODE\n"
               "                   (decimal) before it answers, e.g. 69=4000 for a daily closure\n"
               "                   that prints for 4 s; may be given more than once. Requests are\n"
               "                   carried out one at a time: one that comes meanwhile is "
               "answered\n"
               "                   after it. A retry that comes while its command is still being\n"
               "                   carried out is not carried out again: once done, the answer\n"
               "                   goes out and then its copy for the retry\n"
               "  --log FILE       log every frame in and out with its time (\"-\": standard "
               "error);\n"
               "                   the passwords of commands 48, 85, 69, 107 and 115 as ****\n"
               "  --log-passwords  write those passwords in the log as they came\n"
               "  --seed N         seed of the fault probabilities (default 1)\n"
               "  --unset WHAT     start without this state; may be given more than once:\n"
               "                   fiscalised, serial (number set), taxrates (set), clock (set)\n"
               "  --password N=PWD the password of operator N (1 to 13); may be given more than\n"
               "                   once; no commas (default 4927 for every operator);\n"
               "                   programming or deleting an article takes any operator's\n"
               "                   password\n"
               "  --vat A,B,C,D    the VAT rates in whole percent, 0 to 99 (default 20,9,5,0)\n"
               "  --fm FILE        the fiscal memory image: a file of 327680 bytes, read as it is\n"
               "                   (its closure and reset records are counted from it)\n"
               "  --code FILE      the code memory image: a file of 131072 bytes\n"
               "  --logo-out FILE  keep the logo the printer holds in FILE as a 432 x 96 PBM\n"
               "                   picture, rewritten after every logo row; each row's bytes as\n"
               "                   uploaded (a 1 bit is a black dot), zero bits after them\n"
               "  --help           show this text\n"
               "  --version        show the version, the copyright and the license\n"
               "\n") +
           FaultHelp() +
           QStringLiteral(
               "\n\n"
               "The printer starts fiscalised, with its clock set to the PC's time, the VAT rates\n"
               "and operator passwords above and an empty fiscal memory (320 KiB; code memory\n"
               "128 KiB). A request equal to the one just before it (sequence number, command and\n"
               "data) that comes within 5 s of that exchange is a retry: it gets the same answer\n"
               "again and is not run twice. When the last host closes the device, the printer\n"
               "drops the bytes it sent that were left unread, a request not yet complete and the\n"
               "memory of the last request. It holds up to 3000 articles, and refuses to delete\n"
               "an article that the open receipt has sold.\n");
}
