// The printer's articles: programming, reading and deleting.
#include "sim_test_support.h"

#include <QTest>

// Qt Test runs the private slots as tests and feeds commands() the rows of commands_data(),
// pairing the two by name. The two longer tests each build their own SimEngine and clear its
// articles first, so the samples do not get in their way.
class SimArticleCommandsTest : public QObject {
    Q_OBJECT
private slots:
    void commands_data();
    void commands();
    void articlesProgramReadDelete();
    void thousandsOfArticles();
};

// A row holds the commands to run beforehand as "number:data|number:data", the command under test,
// its data, the expected answer data and the expected error.
void SimArticleCommandsTest::commands_data() {
    AddCommandColumns();
    QTest::newRow("article bad sub")
        << QByteArray() << int(Cmd::Article) << QByteArray("X") << QByteArray() << int(Syntax);
    QTest::newRow("article empty")
        << QByteArray() << int(Cmd::Article) << QByteArray() << QByteArray() << int(Syntax);
    // A Latin A, byte 0x41, is no tax letter; the letters that pass in these tests are single
    // bytes such as 0xC0.
    QTest::newRow("article bad letter")
        << QByteArray() << int(Cmd::Article) << QByteArray("PA5,1,1.00,,X") << QByteArray()
        << int(Syntax);
    // The literal is split after \xC0 because a hex escape takes in all the hex digits that follow
    // it: "\xC05" would be read as one escape. The number 107 is Cmd::Article.
    QTest::newRow("article few fields") << QByteArray() << 107
                                        << QByteArray("P\xC0"
                                                      "5,1,1.00")
                                        << QByteArray() << int(Syntax);
    // The password is empty here and in the next row, yet the result is Syntax and not
    // NotPermitted: the fields are checked before the password.
    QTest::newRow("article plu 0") << QByteArray() << 107
                                   << QByteArray("P\xC0"
                                                 "0,1,1.00,,X")
                                   << QByteArray() << int(Syntax);
    // The + binds tighter than <<, so both parts form one cell: a command with a 73-byte name.
    QTest::newRow("article long name") << QByteArray() << 107
                                       << QByteArray("P\xC0"
                                                     "5,1,1.00,,") +
                                              QByteArray(73, 'n')
                                       << QByteArray() << int(Syntax);
    // With a valid password a missing article is no error: the answer is "F" and no error bit is
    // set.
    QTest::newRow("delete missing")
        << QByteArray() << 107 << QByteArray("D777,4927") << QByteArray("F") << int(None);
    QTest::newRow("delete bad") << QByteArray() << 107 << QByteArray("Dx,4927") << QByteArray()
                                << int(Syntax);
    // Article passwords are the operators' passwords; anything else is not permitted.
    QTest::newRow("article wrong password") << QByteArray() << 107
                                            << QByteArray("P\xC0"
                                                          "5,1,1.00,4928,X")
                                            << QByteArray() << int(NotPermitted);
    QTest::newRow("article empty password") << QByteArray() << 107
                                            << QByteArray("P\xC0"
                                                          "5,1,1.00,,X")
                                            << QByteArray() << int(NotPermitted);
    // A refused delete still answers "F", as for a missing article, while refused programming
    // answers with no data. Only the error bit tells the two "F" cases apart.
    QTest::newRow("delete wrong password")
        << QByteArray() << 107 << QByteArray("D12,4928") << QByteArray("F") << int(NotPermitted);
    QTest::newRow("delete without password")
        << QByteArray() << 107 << QByteArray("D12") << QByteArray("F") << int(NotPermitted);
    // An article that the open receipt has sold stays until the receipt is closed.
    QTest::newRow("delete sold in open receipt")
        << QByteArray("48:1,4927,123,I|52:12*1.000") << 107 << QByteArray("D12,4927")
        << QByteArray("F") << int(NotPermitted);
    QTest::newRow("delete other in open receipt")
        << QByteArray("48:1,4927,123,I|52:12*1.000") << 107 << QByteArray("D345,4927")
        << QByteArray("P") << int(None);
    QTest::newRow("delete sold after close")
        << QByteArray("48:1,4927,123,I|52:12*1.000|53:|56:") << 107 << QByteArray("D12,4927")
        << QByteArray("P") << int(None);
    // This row and the next two carry the valid password 4927, so Syntax can only come from the
    // name. Names are sent back in answers to F and N, where a 0x03 would end the frame early.
    QTest::newRow("article name with an end byte") << QByteArray() << 107
                                                   << QByteArray("P\xC0"
                                                                 "5,1,1.00,4927,Mi\x03lk")
                                                   << QByteArray() << int(Syntax);
    QTest::newRow("article name with a start byte") << QByteArray() << 107
                                                    << QByteArray("P\xC0"
                                                                  "5,1,1.00,4927,\x01")
                                                    << QByteArray() << int(Syntax);
    QTest::newRow("article name with a TAB") << QByteArray() << 107
                                             << QByteArray("P\xC0"
                                                           "5,1,1.00,4927,a\tb")
                                             << QByteArray() << int(Syntax);
}

void SimArticleCommandsTest::commands() {
    CheckCommand();
}

void SimArticleCommandsTest::articlesProgramReadDelete() {
    SimEngine e;
    e.ClearArticles();
    QCOMPARE(e.Execute(Cmd::Article, "F").data, QByteArray("F"));
    // The higher PLU is programmed first, so the reads below show that F and N go by PLU and not
    // by order of entry. The name is the last field and may therefore contain commas, as "Milk, 1
    // l" does.
    QVERIFY(RunAll(e, QByteArray("107:P\xC2"
                                 "345,2,0.99,4927,Milk, 1 l|107:P\xC0"
                                 "12,7,12.5,4927,"
                                 "\xD5\xEB\xFF\xE1")));
    // The answer gives the tax letter a field of its own after the PLU and writes the price with
    // two decimals: 12.5 comes back as 12.50.
    QCOMPARE(e.Execute(Cmd::Article, "F").data,
             QByteArray("P,12,\xC0,7,12.50,0.000,0,0,0,\xD5\xEB\xFF\xE1"));
    QCOMPARE(e.Execute(Cmd::Article, "N").data,
             QByteArray("P,345,\xC2,2,0.99,0.000,0,0,0,Milk, 1 l"));
    // N after the last article answers "F", the same as F does on an empty memory.
    QCOMPARE(e.Execute(Cmd::Article, "N").data, QByteArray("F"));
    // Programming the same PLU replaces it.
    QVERIFY(RunAll(e, QByteArray("107:P\xC4"
                                 "12,1,3.00,4927,Tea")));
    QCOMPARE(e.Articles().size(), 2);
    // Prices are kept in hundredths: 3.00 is stored as 300.
    QCOMPARE(e.FindArticle(12)->price, 300);
    QCOMPARE(e.Execute(Cmd::Article, "D12,4927").data, QByteArray("P"));
    QCOMPARE(e.Execute(Cmd::Article, "D12,4927").data, QByteArray("F"));
    // With 12 gone, F starts at 345; six characters take in the comma after the PLU.
    QCOMPARE(e.Execute(Cmd::Article, "F").data.left(6), QByteArray("P,345,"));
    // The password of any operator will do, and only while it is one.
    e.SetOperatorPassword(5, "1111");
    QVERIFY(RunAll(e, QByteArray("107:P\xC0"
                                 "77,1,1.00,1111,Salt|107:D77,1111")));
    // Overwriting operator 5's password leaves no operator with 1111, so the command that has just
    // worked is now refused.
    e.SetOperatorPassword(5, "4927");
    QCOMPARE(Errors(e.Execute(Cmd::Article, "P\xC0"
                                            "77,1,1.00,1111,Salt")),
             int(NotPermitted));

    // Samples: a handful, every tax letter, some Windows-1251 names.
    const QVector<SimArticle> samples = SimEngine::SampleArticles();
    QVERIFY(samples.size() >= 5);
    QSet<quint8> letters;
    bool cyrillic = false;
    for (const SimArticle& a : samples) {
        letters.insert(a.taxLetter);
        // The cast to quint8 matters where char is signed: byte 0xC0 would be negative there and
        // would never reach the limit.
        for (char c : a.name)
            cyrillic = cyrillic || quint8(c) >= 0xC0;
    }
    QCOMPARE(letters.size(), 5);
    QVERIFY(cyrillic);
}

void SimArticleCommandsTest::thousandsOfArticles() {
    SimEngine e;
    e.ClearArticles();
    // Programmed from the top down, so that every one lands before the others.
    for (int plu = SimEngine::MaxArticles; plu >= 1; --plu) {
        const SimAnswer a = e.Execute(107, "P\xC1" + QByteArray::number(plu) + ",1,1.00,4927,A");
        QCOMPARE(Errors(a), int(None));
    }
    // The PLU itself is well formed, so the refusal is NotPermitted and not Syntax: there is no
    // room for one more article.
    QCOMPARE(Errors(e.Execute(107, "P\xC1"
                                   "999999,1,1.00,4927,A")),
             int(NotPermitted));
    // Replacing one is still allowed when the memory is full.
    QCOMPARE(Errors(e.Execute(107, "P\xC1"
                                   "7,1,2.00,4927,B")),
             int(None));
    int walked = 0;
    QByteArray answer = e.Execute(107, "F").data;
    // The walk stops at the first answer that is not an article. The checks after it make sure
    // that this was the plain "F" at the end and that it did not come early.
    for (; answer.startsWith('P'); answer = e.Execute(107, "N").data) {
        ++walked;
        // The nth article must have PLU n, which rules out gaps, repeats and a wrong order. The
        // trailing comma keeps PLU 10 from passing for PLU 1.
        QVERIFY(answer.startsWith("P," + QByteArray::number(walked) + ','));
    }
    QCOMPARE(answer, QByteArray("F"));
    QCOMPARE(walked, SimEngine::MaxArticles);
}

// Supplies main() with a QCoreApplication, so no display is needed. The .moc include after it is
// required because the Q_OBJECT class is defined in a .cpp file.
QTEST_GUILESS_MAIN(SimArticleCommandsTest)
#include "sim_article_commands_test.moc"
