// The article records the printer sends: the fields of one record and the table row made of it,
// and the read run that fills the table from the printer followed by the send run that programs
// it back, through the link with each answer from the input. A field is the piece of the record
// between its commas; a row keeps what the record said; every P text the send run hands to the
// link fits one frame, and one that does not is reported and not sent.
//
// Input: a byte choosing the path; then a record, or per request a flags byte and the answer's
// data.

#include "articles/art_table_model.h"
#include "articles/article_runs.h"
#include "articles/article_texts.h"
#include "base/readings.h"
#include "base/run_control.h"
#include "fuzz_check.h"
#include "fuzz_link.h"

#include <cmath>

namespace {

const QByteArray Password = "4927";

void CheckFields(const QByteArray& record) {
    const QList<QByteArray> pieces = record.mid(2).split(',');
    for (int f = 1; f <= 8; ++f)
        FUZZ_CHECK(ArticleRecordField(record, f) == pieces.value(f - 1));
    FUZZ_CHECK(ArticleRecordField(record, 9) ==
               (pieces.size() > 8 ? pieces.mid(8).join(',') : QByteArray()));
    FUZZ_CHECK(ArticleRecordField(record, 0).isEmpty() && ArticleRecordField(record, 10).isEmpty());
}

// A number with exactly `decimals` after its point, within half a unit of the last of them of
// `value` (or inf/nan as printf writes them).
void CheckFixed(const QByteArray& cell, double value, int decimals) {
    if (!std::isfinite(value)) {
        FUZZ_CHECK(cell.trimmed().endsWith("inf") || cell.trimmed().endsWith("nan"));
        return;
    }
    FUZZ_CHECK(cell.indexOf('.') == cell.size() - 1 - decimals);
    FUZZ_CHECK(std::fabs(ReadDecimal(cell) - value) <=
               0.5 * std::pow(10.0, -decimals) + std::fabs(value) * 1e-15);
}

void CheckRow(const QByteArray& record) {
    const ArtTableModel::Row row = ArticleRowOfRecord(record);
    FUZZ_CHECK(ReadInteger(row[ArtTableModel::PluCol]) ==
               ReadInteger(ArticleRecordField(record, 1)));
    FUZZ_CHECK(row[ArtTableModel::TaxCol] == ArticleRecordField(record, 2));
    FUZZ_CHECK(row[ArtTableModel::GroupCol] == ArticleRecordField(record, 3));
    FUZZ_CHECK(row[ArtTableModel::NameCol] == ArticleRecordField(record, 9));
    CheckFixed(row[ArtTableModel::PriceCol],
               double(float(ReadDecimal(ArticleRecordField(record, 4)))), 2);
    CheckFixed(row[ArtTableModel::QuantityCol],
               double(float(ReadDecimal(ArticleRecordField(record, 5)))), 3);

    // The row as the send run programs it back.
    ArtTableModel table;
    table.Grow(1, row);
    ArticleTextFault fault = ArticleTextFault::None;
    const QByteArray text = ArticleProgramText(table, 1, Password, &fault);
    const qint32 plu = ReadInteger(row[ArtTableModel::PluCol]);
    const int group = TaxGroupOfCell(row[ArtTableModel::TaxCol]);
    if (plu == 0 || group == 0) {
        FUZZ_CHECK(text.isEmpty() && fault == ArticleTextFault::NotAnArticle);
        return;
    }
    // A price the printer's field cannot hold is never sent.
    const double price = ReadPrice(row[ArtTableModel::PriceCol]);
    const bool holdable = std::isfinite(price) && std::round(price * 100) >= 0 &&
                          std::round(price * 100) <= std::round(MaxArticlePrice * 100);
    FUZZ_CHECK((fault == ArticleTextFault::Price) == !holdable);
    if (!holdable) {
        FUZZ_CHECK(text.isEmpty());
        return;
    }
    FUZZ_CHECK(text.startsWith('P' + QByteArray(1, TaxLetters[group - 1]) + FormatInt(plu) + ','));
    FUZZ_CHECK(text.endsWith(',' + Password + ',' + row[ArtTableModel::NameCol]));
}

// The data text of a request frame.
QByteArray RequestData(const QByteArray& frame) {
    return frame.mid(4, frame.size() - 10);
}

// Read from the printer, then send back.
void CheckRuns(FuzzInput& in) {
    FuzzLink rig;
    QList<QByteArray> answers; // the data of each command's answer, as the link took it
    // Mostly an article; now and then error bits or no article.
    rig.AnswerFromInput(in, 200, QByteArray(1, 'P'), answers);

    ArtTableModel table;
    const RunObserver observer;
    const ReadAllOutcome read = ReadAllArticles(rig.link, table, observer);
    answers << rig.link.AnswerData;
    FUZZ_CHECK(table.RowCount() == qMax(2, read.read + 1));
    // Row k is the record of the k-th answer after the status request.
    FUZZ_CHECK(answers.size() >= read.read + 1);
    for (int k = 1; k <= read.read; ++k) {
        FUZZ_CHECK(answers[k].startsWith('P'));
        const ArtTableModel::Row row = ArticleRowOfRecord(answers[k]);
        for (int c = 0; c < ArtTableModel::Columns; ++c)
            FUZZ_CHECK(table.Cell(c, k) == row[size_t(c)]);
    }

    const qsizetype requestsBefore = rig.channel.requests.size();
    const SendAllOutcome sent = SendAllArticles(rig.link, table, Password, observer);
    if (sent.end != ArticleRunEnd::Completed)
        return;
    // The P texts on the line, once each (retries repeat a frame with the same sequence).
    QList<QByteArray> texts;
    int last = -1;
    for (qsizetype i = requestsBefore; i < rig.channel.requests.size(); ++i) {
        const QByteArray& frame = rig.channel.requests.at(i);
        if (quint8(frame.at(2)) == last)
            continue;
        last = quint8(frame.at(2));
        if (quint8(frame.at(3)) == 107)
            texts << RequestData(frame);
    }
    QList<QByteArray> expected;
    int tooLong = 0;
    for (int row = 1; row < table.RowCount(); ++row) {
        const QByteArray text = ArticleProgramText(table, row, Password);
        if (text.isEmpty())
            continue;
        if (text.size() > PrinterLink::MaxRequestData || text.contains('\0')) {
            FUZZ_CHECK(tooLong < sent.issues.size());
            while (sent.issues[tooLong].kind != ArticleRowIssue::TooLong)
                FUZZ_CHECK(++tooLong < sent.issues.size());
            FUZZ_CHECK(sent.issues[tooLong].row == row &&
                       sent.issues[tooLong].textBytes == text.size());
            ++tooLong;
            continue;
        }
        expected << text;
    }
    FUZZ_CHECK(texts == expected);
    for (const QByteArray& text : texts)
        FUZZ_CHECK(text.size() <= PrinterLink::MaxRequestData);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzInput in(data, size);
    if (in.Bool()) {
        CheckRuns(in);
        return 0;
    }
    size_t count = 0;
    const uint8_t* p = in.Rest(count);
    const QByteArray record(reinterpret_cast<const char*>(p), qsizetype(count));
    CheckFields(record);
    CheckRow(record);
    return 0;
}
