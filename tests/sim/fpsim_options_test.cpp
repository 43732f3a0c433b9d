/*
 * Checks how the simulator's command line is turned into options and how its article file is
 * loaded. ParseFpsimArguments takes a plain argument list and reports trouble through the error
 * string of its result, which stays empty on success. LoadSimArticles returns false with a reason,
 * or fills the article list and can count what did not fit. The file tests work in a temporary
 * folder of their own, so no state passes between them through files.
 */
#include "sim/fpsim_options.h"
#include "sim/sim_articles.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <sys/stat.h>

class FpsimOptionsTest : public QObject {
    Q_OBJECT
private slots:
    void everyOption();
    void usageErrors_data();
    void usageErrors();
    void articleFile();
    void articleFileBeyondThePrintersLimit();
    void articleFileMustBeRegular_data();
    void articleFileMustBeRegular();
};

void FpsimOptionsTest::everyOption() {
    // Values are given both as a separate argument and after "=", and both forms must work.
    // Repeated --fault and --unset add to their lists in the order given.
    const FpsimOptions o = ParseFpsimArguments(
        {"--link", "/tmp/printer", "--baud=115200", "--articles", "shop.ART", "--fault",
         "silence:3", "--fault", "garbage@0.2", "--latency", "5", "--log", "-", "--seed", "9",
         "--unset", "fiscalised", "--unset", "clock"});
    QVERIFY2(o.error.isEmpty(), qPrintable(o.error));
    QCOMPARE(o.link, QStringLiteral("/tmp/printer"));
    QCOMPARE(o.baud, 115200);
    QCOMPARE(o.articles, QStringLiteral("shop.ART"));
    QCOMPARE(o.faults.size(), 2);
    QCOMPARE(o.faults[0].kind, SimFaultKind::Silence);
    QCOMPARE(o.faults[0].count, 3);
    QCOMPARE(o.faults[1].probability, 0.2);
    QCOMPARE(o.latencyMs, 5);
    QCOMPARE(o.log, QStringLiteral("-"));
    QCOMPARE(o.seed, 9u);
    QCOMPARE(o.unset, (QStringList{"fiscalised", "clock"}));
    QVERIFY(!o.help);
    // Only the first "=" of "--password=13=" separates option and value. The value "13=" then
    // splits again into operator 13 and an empty password, which is allowed.
    const FpsimOptions printer =
        ParseFpsimArguments({"--password", "3=777", "--password=13=", "--vat", "18,10,7,0"});
    QVERIFY2(printer.error.isEmpty(), qPrintable(printer.error));
    QCOMPARE(printer.passwords, (QMap<int, QByteArray>{{3, "777"}, {13, ""}}));
    // A flag of its own tells whether rates were given, because 0 is a valid rate and cannot stand
    // for "not set".
    QVERIFY(printer.vatRatesGiven);
    QCOMPARE(printer.vatRates, (std::array<int, 4>{18, 10, 7, 0}));
    // A delay of 0 ms is accepted and kept in the map as an entry, not dropped.
    const FpsimOptions slow = ParseFpsimArguments({"--slow", "69=4000", "--slow=116=0"});
    QVERIFY2(slow.error.isEmpty(), qPrintable(slow.error));
    QCOMPARE(slow.slowMs, (QMap<int, qint64>{{69, 4000}, {116, 0}}));
    const FpsimOptions images =
        ParseFpsimArguments({"--fm", "fm.bin", "--code=code.bin", "--logo-out", "logo.pbm"});
    QVERIFY2(images.error.isEmpty(), qPrintable(images.error));
    QCOMPARE(images.fmImage, QStringLiteral("fm.bin"));
    QCOMPARE(images.codeImage, QStringLiteral("code.bin"));
    QCOMPARE(images.logoOut, QStringLiteral("logo.pbm"));
    QVERIFY(ParseFpsimArguments({"--help"}).help);
    QVERIFY(ParseFpsimArguments({"--version"}).version);
    const FpsimOptions none = ParseFpsimArguments({});
    QVERIFY(none.error.isEmpty());
    // 0 means that no baud rate was given. An explicit "--baud 0" is a usage error, so the two
    // cannot be confused.
    QCOMPARE(none.baud, 0);
    QVERIFY(none.passwords.isEmpty());
    QVERIFY(!none.vatRatesGiven);
    // The help names every option and the fault syntax.
    const QString usage = FpsimUsage();
    // This list is kept by hand, so a new option must be added here to be covered. The word itself
    // is the failure message and shows which one the help lacks.
    for (const char* word :
         {"--link", "--baud", "--articles", "--fault", "--latency", "--log", "--seed", "--unset",
          "--password", "--vat", "--fm", "--code", "--logo-out", "--slow", "--help", "--version",
          "silence", "delay=MS", "@PROBABILITY"})
        QVERIFY2(usage.contains(QLatin1String(word)), word);
}

void FpsimOptionsTest::usageErrors_data() {
    QTest::addColumn<QStringList>("args");
    QTest::newRow("unknown") << QStringList{"--speed", "9600"};
    QTest::newRow("version with a value") << QStringList{"--version=1"};
    QTest::newRow("positional") << QStringList{"extra"};
    QTest::newRow("missing value") << QStringList{"--baud"};
    QTest::newRow("baud zero") << QStringList{"--baud", "0"};
    QTest::newRow("baud text") << QStringList{"--baud", "fast"};
    QTest::newRow("bad fault") << QStringList{"--fault", "thunder:1"};
    QTest::newRow("negative latency") << QStringList{"--latency", "-1"};
    QTest::newRow("empty link") << QStringList{"--link="};
    QTest::newRow("unset unknown") << QStringList{"--unset", "paper"};
    // Operators run from 1 to 13, so 0 and 14 are the nearest values outside; 13 is accepted in
    // everyOption.
    QTest::newRow("password operator 0") << QStringList{"--password", "0=4927"};
    QTest::newRow("password operator 14") << QStringList{"--password", "14=4927"};
    QTest::newRow("password without operator") << QStringList{"--password", "4927"};
    QTest::newRow("password with a comma") << QStringList{"--password", "1=49,27"};
    // Exactly four whole rates are required, each from 0 up to less than 100. These rows break the
    // count, the upper limit, the whole number and the sign one at a time.
    QTest::newRow("vat three rates") << QStringList{"--vat", "20,9,5"};
    QTest::newRow("vat five rates") << QStringList{"--vat", "20,9,5,0,1"};
    QTest::newRow("vat 100") << QStringList{"--vat", "100,9,5,0"};
    QTest::newRow("vat fraction") << QStringList{"--vat", "20,9.5,5,0"};
    QTest::newRow("vat negative") << QStringList{"--vat", "20,-9,5,0"};
    QTest::newRow("empty fiscal memory image") << QStringList{"--fm="};
    QTest::newRow("logo picture without a name") << QStringList{"--logo-out"};
    QTest::newRow("slow without time") << QStringList{"--slow", "69"};
    QTest::newRow("slow code 256") << QStringList{"--slow", "256=100"};
    QTest::newRow("slow negative time") << QStringList{"--slow", "69=-1"};
    // One millisecond more than an hour, 60 * 60 * 1000 = 3600000.
    QTest::newRow("slow beyond an hour") << QStringList{"--slow", "69=3600001"};
    QTest::newRow("slow by name") << QStringList{"--slow", "closure=4000"};
}

void FpsimOptionsTest::usageErrors() {
    QFETCH(QStringList, args);
    // Checks only that an error is reported; its wording is free to change.
    QVERIFY(!ParseFpsimArguments(args).error.isEmpty());
}

void FpsimOptionsTest::articleFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("a.ART"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // PLU 0 and tax number 9 are not articles; the name keeps its comma.
    f.write("00012,1,12.50,1,Bread, white\r\n00000,1,1.00,2,Zero\r\n00005,1,1.00,9,Bad\r\n"
            "00345,2,0.99,5,\xC3\xE0\xE7\xE5\xF2\xE0\r\n");
    // Closed first, because the loader opens the file by its path and would miss anything still in
    // this object's write buffer.
    f.close();
    QVector<SimArticle> articles;
    QVERIFY(LoadSimArticles(path, articles, nullptr));
    QCOMPARE(articles.size(), 2);
    QCOMPARE(articles[0].plu, 12);
    // Tax numbers count up from 0xC0: number 1 gives 0xC0 and number 5 gives 0xC4 for the second
    // article.
    QCOMPARE(articles[0].taxLetter, quint8(0xC0));
    // Prices are held as whole hundredths, so 12.50 becomes 1250 and 0.99 becomes 99.
    QCOMPARE(articles[0].price, 1250);
    QCOMPARE(articles[0].name, QByteArray("Bread, white"));
    QCOMPARE(articles[1].taxLetter, quint8(0xC4));
    QCOMPARE(articles[1].group, 2);
    QCOMPARE(articles[1].price, 99);
    QString why;
    QVERIFY(!LoadSimArticles(dir.filePath(QStringLiteral("missing.ART")), articles, &why));
    QVERIFY(!why.isEmpty());
}

// The printer holds at most its article limit: the first ones of the file, in PLU order, and a
// count of the rest. A PLU met again replaces the earlier one and takes no new place.
void FpsimOptionsTest::articleFileBeyondThePrintersLimit() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("many.ART"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // 500 more distinct PLUs than the printer can hold, which is the count expected in leftOut.
    const int lines = SimEngine::MaxArticles + 500;
    QByteArray text;
    // i = 0, 1, 2, 3 give PLUs 1, 99999, 3, 99997. File order and PLU order differ, so a loader
    // that sorted before cutting would keep the wrong articles.
    for (int i = 0; i < lines; ++i) {
        // Zig-zag order: high and low PLUs by turns.
        const int plu = i % 2 ? 100000 - i : i + 1;
        // The name carries the line's index, so the checks below can tell which lines were kept.
        text += QByteArray::number(plu) + ",1,1.00,1,A" + QByteArray::number(i) + "\r\n";
    }
    text += "00001,1,2.00,2,Again\r\n";
    f.write(text);
    f.close();

    QVector<SimArticle> articles;
    // Starts at a value no count can have, so the loader must really set it.
    int leftOut = -1;
    QVERIFY(LoadSimArticles(path, articles, nullptr, &leftOut));
    QCOMPARE(articles.size(), SimEngine::MaxArticles);
    QCOMPARE(leftOut, 500);
    QVERIFY(std::is_sorted(articles.begin(), articles.end(),
                           [](const SimArticle& a, const SimArticle& b) { return a.plu < b.plu; }));
    QCOMPARE(articles.first().plu, 1);
    QCOMPARE(articles.first().name, QByteArray("Again"));
    QCOMPARE(articles.first().taxLetter, quint8(0xC1));
    // The last one kept is line MaxArticles - 1 of the file.
    QCOMPARE(articles.last().plu, 100000 - 1);
    QVERIFY(std::none_of(articles.begin(), articles.end(), [](const SimArticle& a) {
        return a.name == "A" + QByteArray::number(SimEngine::MaxArticles);
    }));
}

void FpsimOptionsTest::articleFileMustBeRegular_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("a device that never ends") << QStringLiteral("/dev/zero");
    QTest::newRow("a pipe without a writer") << QStringLiteral("fifo");
    QTest::newRow("a folder") << QStringLiteral(".");
}

// Anything but a regular file is refused before it is opened: a device would never end and a
// pipe without a writer would block the start for ever.
void FpsimOptionsTest::articleFileMustBeRegular() {
    QFETCH(QString, path);
    QTemporaryDir dir;
    // Makes the relative paths "fifo" and "." of the data rows point into the temporary folder.
    QVERIFY(QDir::setCurrent(dir.path()));
    if (path == QLatin1String("fifo"))
        QCOMPARE(::mkfifo("fifo", 0600), 0);
    QVector<SimArticle> articles;
    QString why;
    QVERIFY(!LoadSimArticles(path, articles, &why));
    // The exact reason is compared, so a failure for some other cause, such as a missing file,
    // does not pass.
    QCOMPARE(why, QStringLiteral("not a regular file"));
}

// Nothing here needs a window, so the test runs without a display.
QTEST_GUILESS_MAIN(FpsimOptionsTest)
#include "fpsim_options_test.moc"
