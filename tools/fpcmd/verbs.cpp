/*
 * Picks a verb by the first word and takes it through fixed stages: parse, open the port if
 * needed, run. Dispatch and help both walk the same table, so a verb entered there gets both.
 */
#include "verbs.h"

#include "link/printer_link.h"

const std::vector<const Verb*>& Verbs() {
    // Only addresses are stored, so the table can be built before the verbs, defined in other
    // files, are initialised.
    static const std::vector<const Verb*> verbs = {&CommandVerb,  &PortsVerb,    &ProbeVerb,
                                                   &ArticlesVerb, &DumpVerb,     &LogoVerb,
                                                   &FillVerb,     &SalesRunVerb, &CheckVerb};
    return verbs;
}

const Verb& VerbFor(const QString& word) {
    for (const Verb* verb : Verbs()) {
        // The nameless verb is skipped here and reached only through the fallback below, also for
        // an empty word.
        if (!verb->name.isEmpty() && verb->name == word)
            return *verb;
    }
    return CommandVerb;
}

int RunWords(const QStringList& words, const FpcmdEnv& env, PrinterLink& link,
             const std::function<bool()>& openPort) {
    const Verb& verb = VerbFor(words.value(0));
    const VerbCall call = verb.parse(words, env);
    // An empty function marks a refusal; calling it would throw, so this test must come before the
    // run.
    if (!call.run)
        return call.refused;
    // openPort is not called for a verb that needs no port.
    if (verb.needsPort && !openPort())
        return ExitUsage;
    return call.run(link);
}

QString FpcmdHelp() {
    QString text;
    for (const Verb* verb : Verbs()) {
        for (const QString& line : verb->synopsis)
            text += (text.isEmpty() ? QStringLiteral("Usage: fpcmd ")
                                    : QStringLiteral("       fpcmd ")) +
                    QStringLiteral("[-p PORT] [-b BAUD] ") + line + '\n';
    }
    text += QStringLiteral(
        "\n"
        "Sends commands to the fiscal printer and prints each answer and status.\n"
        "\n"
        "  -p PORT    Com1 .. Com8 (the devices of the settings file, as in fptest) or a\n"
        "             device path; default Com1\n"
        "  -b BAUD    9600, 19200, 57600 or 115200; default 19200\n"
        "  --trace    every frame on the line to standard error, one a line: seconds\n"
        "             since the port opened, -> or <-, the command, the data text\n"
        "             (passwords as ****), the status bytes and the bits set, and why\n"
        "             an attempt failed; an answer to an earlier command still on the\n"
        "             line is passed over: \"stale answer of 0x20, passed over\"\n"
        "  --         ends the options\n"
        "  -h, --help this text\n"
        "  --version  the version, the copyright and the license\n");
    for (const Verb* verb : Verbs())
        text += '\n' + verb->help();
    return text + '\n' + PasswordHelp();
}
