// The article file reader: any bytes load without harm, and what is saved loads back the same.

#include "articles/art_table_model.h"
#include "articles/article_file.h"
#include "fuzz_check.h"

#include <QBuffer>

namespace {

int Load(const QByteArray& bytes, ArtTableModel& table) {
    QByteArray copy = bytes;
    QBuffer in(&copy);
    in.open(QIODevice::ReadOnly);
    return LoadArticleFile(in, table);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    ArtTableModel table;
    const int accepted = Load(bytes, table);
    // A line holds at most one article, and an article needs the commas before its tax group.
    FUZZ_CHECK(accepted >= 0 && accepted <= bytes.count(',') / 3);
    FUZZ_CHECK(table.RowCount() == qMax(2, accepted + 1));

    // Saving and loading again is stable: the saved file reads back into the same file.
    const QByteArray saved = ArticleFileBytes(table, true);
    ArtTableModel again;
    Load(saved, again);
    FUZZ_CHECK(ArticleFileBytes(again, true) == saved);
    return 0;
}
