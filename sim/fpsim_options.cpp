#include "fpsim_options.h"

FpsimOptions ParseFpsimArguments(const QStringList& args) {
    FpsimOptions o;
    for (int i = 0; i < args.size(); ++i) {
        QString name = args[i];
        QString value;
        bool inlineValue = false;
        const int eq = name.indexOf(QLatin1Char('='));
        if (name.startsWith(QLatin1String("--")) && eq > 0) {
            value = name.mid(eq + 1);
            name = name.left(eq);
            inlineValue = true;
        }
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            o.help = true;
            continue;
        }
        static const QStringList withValue = {
            QStringLiteral("--link"),  QStringLiteral("--baud"),    QStringLiteral("--articles"),
            QStringLiteral("--fault"), QStringLiteral("--latency"), QStringLiteral("--log"),
            QStringLiteral("--seed"),  QStringLiteral("--unset")};
        if (!withValue.contains(name)) {
            o.error = QStringLiteral("unknown option \"%1\"").arg(args[i]);
            return o;
        }
        if (!inlineValue) {
            if (i + 1 >= args.size()) {
                o.error = QStringLiteral("%1 needs a value").arg(name);
                return o;
            }
            value = args[++i];
        }
        bool ok = true;
        if (name == QLatin1String("--link")) {
            ok = !value.isEmpty();
            o.link = value;
        } else if (name == QLatin1String("--baud")) {
            o.baud = value.toInt(&ok);
            ok = ok && o.baud > 0 && o.baud <= 4000000;
        } else if (name == QLatin1String("--articles")) {
            ok = !value.isEmpty();
            o.articles = value;
        } else if (name == QLatin1String("--fault")) {
            SimFault fault;
            QString why;
            if (!ParseFault(value, fault, &why)) {
                o.error = QStringLiteral("--fault %1: %2").arg(value, why);
                return o;
            }
            o.faults.push_back(fault);
        } else if (name == QLatin1String("--latency")) {
            o.latencyMs = value.toLongLong(&ok);
            ok = ok && o.latencyMs >= 0 && o.latencyMs <= 3600000;
        } else if (name == QLatin1String("--log")) {
            ok = !value.isEmpty();
            o.log = value;
        } else if (name == QLatin1String("--seed")) {
            o.seed = value.toUInt(&ok);
        } else if (name == QLatin1String("--unset")) {
            static const QStringList known = {QStringLiteral("fiscalised"),
                                              QStringLiteral("serial"), QStringLiteral("taxrates"),
                                              QStringLiteral("clock")};
            ok = known.contains(value);
            o.unset << value;
        }
        if (!ok) {
            o.error = QStringLiteral("bad value \"%1\" for %2").arg(value, name);
            return o;
        }
    }
    return o;
}

QString FpsimUsage() {
    return QStringLiteral(
               "Usage: fpsim [--link PATH] [--baud N] [--articles FILE.ART] [--fault FAULT]...\n"
               "             [--latency MS] [--log FILE] [--seed N] [--unset WHAT]...\n"
               "\n"
               "A virtual fiscal printer on a pseudo-terminal. The first line of standard output\n"
               "is the terminal's device path; connect fptest or fpcmd to it. The printer answers\n"
               "until it gets SIGINT or SIGTERM, then removes its link and exits with 0.\n"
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
               "  --fault FAULT     inject a fault into answers; may be given more than once\n"
               "  --latency MS     pause between the end of a request and its answer (default 0)\n"
               "  --log FILE       log every frame in and out with its time (\"-\": standard "
               "error)\n"
               "  --seed N         seed of the fault probabilities (default 1)\n"
               "  --unset WHAT     start without this state; may be given more than once:\n"
               "                   fiscalised, serial (number set), taxrates (set), clock (set)\n"
               "  --help           show this text\n"
               "\n") +
           FaultHelp() +
           QStringLiteral(
               "\n\n"
               "The printer starts fiscalised, with its clock set to the PC's time, VAT rates\n"
               "20,9,5,0, operator passwords 4927 and an empty fiscal memory (320 KiB; code\n"
               "memory 128 KiB). A request equal to the one just before it (sequence number,\n"
               "command and data) is a retry: it gets the same answer again and is not run twice.\n"
               "Bytes the printer sent that a host left unread are dropped when the host closes\n"
               "the device.\n");
}
