// The readings of the long runs: the VAT rates and the article records of the test sales run,
// and the article numbers the closure cycle gathers from the printer (through the link, each
// request answered by a frame from the input). A reading reports the numbers written in the
// answer or nothing; what it reports keeps the run's arithmetic within 64 bits.
//
// Input: a byte choosing the reading, then the answer; for the article numbers, per request a
// status byte and the answer's data.

#include "fuzz_check.h"
#include "fuzz_link.h"
#include "fuzz_numbers.h"
#include "sales/sales_run.h"
#include "sales/sales_run_texts.h"
#include "service/fill_runs.h"

#include <QVector>
#include <limits>

namespace {

void CheckVatRates(const QByteArray& answer) {
    const TaxRateList untouched = {-7, -7, -7, -7, -7};
    TaxRateList rates = untouched;
    if (!ReadVatRates(answer, rates)) {
        FUZZ_CHECK(rates == untouched);
        return;
    }
    FUZZ_CHECK(rates[4] == 0);
    // Four numbers, each right before a comma but the last.
    const QList<QByteArray> fields = answer.split(',');
    FUZZ_CHECK(fields.size() >= 4);
    for (int g = 0; g < 4; ++g) {
        FUZZ_CHECK(rates[g] >= 0 && rates[g] <= 100);
        qsizetype end = 0;
        FUZZ_CHECK(NumberAt(fields[g], 0, &end) == QByteArray::number(rates[g]));
        FUZZ_CHECK(g == 3 || end == fields[g].size());
    }
}

void CheckArticle(const QByteArray& answer) {
    TestArticle article;
    article.plu = -7;
    const ArticleReading reading = ReadTestArticle(answer, article);
    if (reading != ArticleReading::Read) {
        FUZZ_CHECK(article.plu == -7);
        return;
    }
    FUZZ_CHECK(article.taxGroup >= 0 && article.taxGroup < TaxGroups);
    qsizetype at = 0;
    FUZZ_CHECK(NumberAt(answer, 2, &at) == QByteArray::number(article.plu));
    // PLU, letter, group, price: "whole" or "whole.cents".
    FUZZ_CHECK(answer[at] == ',' && quint8(answer[at + 1]) == 0xC0 + article.taxGroup &&
               answer[at + 2] == ',');
    NumberAt(answer, at + 3, &at);
    FUZZ_CHECK(answer[at] == ',');
    const QByteArray whole = NumberAt(answer, at + 1, &at);
    qint64 price = whole.toLongLong() * 100;
    if (at < answer.size() && answer[at] == '.') {
        const QByteArray cents = NumberAt(answer, at + 1);
        price += cents.toLongLong();
    }
    FUZZ_CHECK(article.price == price);

    // The run's arithmetic at its largest: 9999 thousandths on each of the most lines of a
    // receipt, its VAT at 100 %, the most receipts.
    qint64 receipt = 0;
    for (int line = 0; line < TestMaxLines; ++line)
        receipt += LineAmount(9999, article.price);
    const qint64 vat = ContainedVat(receipt, 100);
    FUZZ_CHECK(qAbs(vat) <= qAbs(receipt));
    qint64 total = 0;
    for (int r = 0; r < TestReceipts; ++r)
        total += receipt;
    (void)total;
}

// The printer's article list as the closure cycle reads it.
void CheckArticleNumbers(FuzzInput& in) {
    FuzzLink rig;
    QList<QByteArray> answers; // the data of each answer, as the link took it
    // Mostly a clean answer; now and then a rejected command.
    rig.AnswerFromInput(in, 64, QByteArrayLiteral("P,"), answers);
    QVector<qint32> numbers;
    const bool read = GatherArticleNumbers(rig.link, numbers);
    answers << rig.link.AnswerData;
    FUZZ_CHECK(numbers.size() <= MaxArticleNumbers);
    FUZZ_CHECK(!read || !numbers.isEmpty());
    FUZZ_CHECK(numbers.size() <= answers.size());
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        // The number after "P" and a separator, held in 32 bits as every whole reading is.
        FUZZ_CHECK(answers[i].startsWith('P'));
        const QByteArray written = NumberAt(answers[i], 2);
        const qint64 value = written.size() > 12
                                 ? (written.startsWith('-') ? std::numeric_limits<qint64>::min()
                                                            : std::numeric_limits<qint64>::max())
                                 : written.toLongLong();
        constexpr qint64 low = std::numeric_limits<qint32>::min();
        constexpr qint64 high = std::numeric_limits<qint32>::max();
        FUZZ_CHECK(numbers[i] == qint32(qBound(low, value, high)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    const unsigned what = in.Below(3);
    if (what == 2) {
        CheckArticleNumbers(in);
        return 0;
    }
    size_t count = 0;
    const uint8_t* p = in.Rest(count);
    const QByteArray answer(reinterpret_cast<const char*>(p), qsizetype(count));
    if (what == 0)
        CheckVatRates(answer);
    else
        CheckArticle(answer);
    return 0;
}
