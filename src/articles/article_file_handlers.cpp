#include "article_file_handlers.h"

#include "art_table_model.h"
#include "article_file.h"
#include "base/prompts.h"
#include "base/readings.h"
#include "base/run_control.h"
#include "base/whole_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

FileDialogRequest ArticleDialog(const QString& objectName, const QString& filterText) {
    FileDialogRequest dialog;
    dialog.objectName = objectName;
    dialog.filterText = filterText;
    dialog.defaultSuffix = "ART";
    dialog.directory = ".";
    return dialog;
}

// The question asked before names are cut to fit the loader's line length.
QString OverlongQuestion(const ArtTableModel& table, const QVector<int>& rows) {
    const int first = rows.first();
    QString text = QString("The name in row %1 (PLU %2) is too long for one line of the article "
                           "file: the line has %3 bytes, but only %4 can be loaded back.")
                       .arg(first)
                       .arg(ReadInteger(table.Cell(ArtTableModel::PluCol, first)))
                       .arg(ArticleLine(table, first).size())
                       .arg(MaxArticleLineBytes);
    if (rows.size() == 2)
        text += "\n1 more row has a name that is too long.";
    else if (rows.size() > 2)
        text += QString("\n%1 more rows have names that are too long.").arg(rows.size() - 1);
    text += "\n\nShorten these names so that every line fits? (No saves nothing.)";
    return text;
}

} // namespace

ArticleFileHandlers::ArticleFileHandlers(ArtTableModel& table, Prompts& prompts, RunControl& run)
    : table_(table), prompts_(prompts), run_(run) {}

void ArticleFileHandlers::LoadMClick() {
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    const QString name =
        prompts_.OpenFileName(ArticleDialog("OpenFileDlg", "Articles data (*.art)"));
    if (name.isEmpty())
        return;
    // A file that cannot be opened leaves the table as it is, without a message. So does
    // anything but a regular file: a directory, a pipe or a device would never end or block.
    if (!QFileInfo(name).isFile())
        return;
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        return;
    LoadArticleFile(file, table_);
}

void ArticleFileHandlers::SaveMClick() {
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    const QString name =
        prompts_.SaveFileName(ArticleDialog("SaveFileDlg", "Articled data (*.art)"));
    if (name.isEmpty())
        return;
    if (QFileInfo::exists(name) && !prompts_.AskYesNo("Warning", "File exists. Overwrite?"))
        return;

    // A line the loader cannot read whole would come back as a cut name and a stray line that
    // might even pass for an article. The user chooses: cut the names to fit, or save nothing.
    const QVector<int> overlong = OverlongArticleRows(table_);
    if (!overlong.isEmpty() && !prompts_.AskYesNo("Warning", OverlongQuestion(table_, overlong)))
        return;
    const QByteArray bytes = ArticleFileBytes(table_, !overlong.isEmpty());

    // The new content replaces the old file only once all of it is written.
    WholeFileError error;
    if (!WriteWholeFile(name, bytes, &error))
        prompts_.Error(QString("The article file %1 could not be saved: %2. Nothing was changed.")
                           .arg(QDir::toNativeSeparators(name), error.reason));
}
