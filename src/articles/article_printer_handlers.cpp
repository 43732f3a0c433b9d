#include "article_printer_handlers.h"

#include "art_table_model.h"
#include "article_runs.h"
#include "article_texts.h"
#include "base/operator_state.h"
#include "base/prompts.h"
#include "base/readings.h"
#include "base/run_control.h"
#include "link/printer_link.h"
#include "uikit/accessible_values.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

namespace {

constexpr qint64 CountIntervalMs = 50;

// Rows named one by one in the message after a run; the rest are counted.
constexpr int ListedIssues = 10;

QString IssuesMessage(const SendAllOutcome& outcome) {
    QStringList lines;
    lines << (outcome.issues.size() == 1
                  ? QStringLiteral("1 article was not programmed:")
                  : QStringLiteral("%1 articles were not programmed:").arg(outcome.issues.size()));
    for (int i = 0; i < outcome.issues.size() && i < ListedIssues; ++i)
        lines << DescribeIssue(outcome.issues[i]) + '.';
    if (outcome.issues.size() > ListedIssues)
        lines << QStringLiteral("... and %1 more.").arg(outcome.issues.size() - ListedIssues);
    return lines.join('\n');
}

} // namespace

ArticlePrinterHandlers::ArticlePrinterHandlers(PrinterLink& link, ArtTableModel& table,
                                               Prompts& prompts, OperatorState& operators,
                                               RunControl& run, QLabel* artCnt,
                                               QPushButton* cancelBt, QAbstractItemView* grid,
                                               QObject* parent)
    : QObject(parent), link_(link), table_(table), prompts_(prompts), operators_(operators),
      run_(run), artCnt_(artCnt), cancelBt_(cancelBt), grid_(grid) {
    if (grid_)
        grid_->installEventFilter(this);
}

void ArticlePrinterHandlers::ShowCount(qint64 count, bool last) {
    // Painted at most every CountIntervalMs during a run (the label would otherwise be painted
    // once per article); the count the run ends with is always shown.
    if (!artCnt_ || (!last && sinceCount_.isValid() && sinceCount_.elapsed() < CountIntervalMs))
        return;
    SetLabelValue(artCnt_, QString::number(count));
    sinceCount_.start();
}

void ArticlePrinterHandlers::OfferCancel() {
    if (cancelBt_)
        cancelBt_->setEnabled(true);
}

bool ArticlePrinterHandlers::PasswordTaken() {
    if (!prompts_.PasswordPrompt(operators_))
        return false;
    const QString fault = PasswordFault(operators_.EnteredPassword, true, ArticlePasswordUse(),
                                        QStringLiteral("The password typed"));
    if (fault.isEmpty())
        return true;
    prompts_.Error(fault + QStringLiteral(". Nothing was sent."));
    return false;
}

void ArticlePrinterHandlers::StoreMClick() {
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    if (!PasswordTaken())
        return;
    // Cleared before the first command rather than once Cancel is offered: a close of the window
    // while the status request is under way asks the run to stop, and that must not be lost.
    run_.CancelRequested = false;
    // Cancel also ends the wait for the article in flight: a silent printer stops the run now.
    const CancelAction endWait(run_, [this] { link_.EndWait(); });
    RunObserver observer;
    observer.progress = [this](qint64 row) { ShowCount(row, false); };
    observer.cancel = &run_.CancelRequested;
    const SendAllOutcome outcome = SendAllArticles(link_, table_, operators_.EnteredPassword,
                                                   observer, [this] { OfferCancel(); });
    if (outcome.lastRow > 0)
        ShowCount(outcome.lastRow, true);
    if (cancelBt_)
        cancelBt_->setEnabled(false);
    // The printer's refusals come without a dialog during the run; they are told once at its end.
    if (!outcome.issues.isEmpty())
        prompts_.Error(IssuesMessage(outcome));
}

void ArticlePrinterHandlers::ReadfromPrinter1Click() {
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    run_.CancelRequested = false;
    const CancelAction endWait(run_, [this] { link_.EndWait(); });
    RunObserver observer;
    observer.progress = [this](qint64 count) { ShowCount(count, false); };
    observer.cancel = &run_.CancelRequested;
    const ReadAllOutcome outcome =
        ReadAllArticles(link_, table_, observer, [this] { OfferCancel(); });
    if (outcome.end == ArticleRunEnd::LinkFailed && artCnt_)
        SetLabelValue(artCnt_, QString());
    else if (outcome.read > 0)
        ShowCount(outcome.read, true);
    if (cancelBt_)
        cancelBt_->setEnabled(false);
}

void ArticlePrinterHandlers::ArtTableKeyDown(int key, Qt::KeyboardModifiers) {
    if (key != Qt::Key_Delete)
        return;
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    // The row is taken now: a click while the printer answers must not move the deletion.
    const int row = table_.CurrentRow();
    const qint32 plu = ReadInteger(table_.Cell(ArtTableModel::PluCol, row));
    if (plu <= 0)
        return;
    const DeleteOutcome outcome = DeleteArticle(link_, plu, [this](QByteArray& password) {
        if (!PasswordTaken())
            return false;
        password = operators_.EnteredPassword;
        return true;
    });
    switch (outcome.end) {
    case DeleteEnd::Deleted:
        table_.DeleteRow(row);
        break;
    case DeleteEnd::Refused:
        prompts_.Error(QStringLiteral("Can't delete article"));
        break;
    case DeleteEnd::TooLong:
        prompts_.Error(QStringLiteral("Can't delete article: the delete command for PLU %1 is %2 "
                                      "bytes long, one command takes at most %3 (the password is "
                                      "too long).")
                           .arg(plu)
                           .arg(outcome.textBytes)
                           .arg(PrinterLink::MaxRequestData));
        break;
    default:
        break;
    }
}

bool ArticlePrinterHandlers::eventFilter(QObject* watched, QEvent* event) {
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        ArtTableKeyDown(press->key(), press->modifiers());
        return press->key() == Qt::Key_Delete;
    }
    return QObject::eventFilter(watched, event);
}
