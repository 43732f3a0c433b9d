/*
 * Carries the parsed options over to a SimEngine and stops at the first file that cannot be read
 * or written. SetUpEngine makes the plain settings first, then calls LoadArticles, LoadImages and
 * KeepLogoWritten, which report a failure through Complain and hand false back up. The engine is
 * changed in place with nothing rolled back, so after a failure it holds whatever was set before
 * it.
 */
#include "sim/fpsim_setup.h"

#include "sim/fpsim_options.h"
#include "sim/sim_articles.h"
#include "sim/sim_engine.h"
#include "sim/sim_images.h"

#include <QDateTime>

#include <cstdio>

void Complain(const QString& text) {
    const QByteArray line = "fpsim: " + text.toLocal8Bit() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
}

namespace {

// The file goes into a local list first, so a failed read leaves the engine's own articles as they
// were.
bool LoadArticles(SimEngine& engine, const QString& path) {
    QVector<SimArticle> articles;
    QString why;
    int leftOut = 0;
    if (!LoadSimArticles(path, articles, &why, &leftOut)) {
        Complain(QStringLiteral("cannot read %1: %2").arg(path, why));
        return false;
    }
    // A full list is a warning, not a failure. QString::arg fills both %2 markers from one call,
    // so the third value lands in %3.
    if (leftOut > 0)
        Complain(QStringLiteral("%1 holds more articles than the printer's %2: the first %2 "
                                "are loaded, %3 more were left out")
                     .arg(path)
                     .arg(SimEngine::MaxArticles)
                     .arg(leftOut));
    // In PLU order each one goes to the end of the engine's sorted list.
    engine.ClearArticles();
    for (const SimArticle& a : articles)
        engine.AddArticle(a);
    return true;
}

bool LoadImages(SimEngine& engine, const FpsimOptions& options) {
    // One row per image: its path, the size handed to the loader and the engine method that takes
    // the bytes. The paths are references into options, valid for the length of this call.
    const struct {
        const QString& path;
        int size;
        bool (SimEngine::*set)(const QByteArray&);
    } images[] = {{options.fmImage, SimEngine::FiscalMemorySize, &SimEngine::SetFiscalMemory},
                  {options.codeImage, SimEngine::CodeMemorySize, &SimEngine::SetCodeMemory}};
    for (const auto& image : images) {
        // Skips this image alone, so a code image given without a fiscal one is still loaded.
        if (image.path.isEmpty())
            continue;
        QByteArray bytes;
        QString why;
        if (!LoadMemoryImage(image.path, image.size, bytes, &why)) {
            Complain(QStringLiteral("cannot read %1: %2").arg(image.path, why));
            return false;
        }
        (engine.*image.set)(bytes);
    }
    return true;
}

// The picture is written at once and again after every logo row the printer takes.
bool KeepLogoWritten(SimEngine& engine, const QString& path) {
    QString why;
    if (!WriteLogoPbm(path, engine, &why)) {
        Complain(QStringLiteral("cannot write %1: %2").arg(path, why));
        return false;
    }
    // The path is captured by copy because the callback outlives this call; the engine is captured
    // by reference, so it must stay at the same address. A failed rewrite later on is only
    // complained about and does not stop the printer.
    engine.onLogoChanged = [&engine, path] {
        QString why;
        if (!WriteLogoPbm(path, engine, &why))
            Complain(QStringLiteral("cannot write %1: %2").arg(path, why));
    };
    return true;
}

} // namespace

bool SetUpEngine(SimEngine& engine, const FpsimOptions& options) {
    engine.SetClock(QDateTime::currentDateTime());
    engine.SetBaud(options.baud);
    engine.SetLatencyMs(options.latencyMs);
    // The command code indexes the engine's table of 256 delays, hence the narrowing to quint8.
    for (auto it = options.slowMs.cbegin(); it != options.slowMs.cend(); ++it)
        engine.SetSlowCommand(quint8(it.key()), it.value());
    engine.SetSeed(options.seed);
    for (const SimFault& f : options.faults)
        engine.AddFault(f);
    engine.SetFiscalised(!options.unset.contains(QLatin1String("fiscalised")));
    engine.SetSerialNumberSet(!options.unset.contains(QLatin1String("serial")));
    engine.SetTaxRatesSet(!options.unset.contains(QLatin1String("taxrates")));
    // Comes after SetClock above, so that the unset state has the last word.
    if (options.unset.contains(QLatin1String("clock")))
        engine.SetClockUnset();
    // Without the flag the engine keeps its own rates; the defaults in the options are not pushed
    // onto it.
    if (options.vatRatesGiven)
        engine.SetVatRates(options.vatRates);
    for (auto it = options.passwords.cbegin(); it != options.passwords.cend(); ++it)
        engine.SetOperatorPassword(it.key(), it.value());
    if (!options.articles.isEmpty() && !LoadArticles(engine, options.articles))
        return false;
    // Memory images last, so that they stand exactly as given.
    if (!LoadImages(engine, options))
        return false;
    // Reached only once the images are in, so the first picture is drawn from the engine as
    // finally set up.
    return options.logoOut.isEmpty() || KeepLogoWritten(engine, options.logoOut);
}
