#pragma once

#include "link/command_outcome.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <QtGlobal>

#include <functional>

class ArtTableModel;
class PrinterLink;
struct RunObserver;

// The three exchanges of articles between the table and the printer, window-free: the main
// window's handlers and fpcmd drive the same steps. Each takes the link as it is (port open or
// not) and tests StatusFlags after every command; the link reports its own failures.

enum class ArticleRunEnd {
    Completed, // walked to the end
    Cancelled, // stopped by the cancel flag
    LinkFailed // port not open, no answer or a garbled answer
};

// A data row that the printer did not take.
struct ArticleRowIssue {
    enum Kind {
        Refused, // the printer answered its P text with one of its error bits
        TooLong, // its P text does not fit one request frame: nothing was sent for it
        BadPrice // its price is none the printer can hold: nothing was sent for it
    };
    Kind kind = Refused;
    int row = 0;
    qint32 plu = 0;
    quint32 flags = 0; // StatusFlags of the refusal
    int textBytes = 0; // length of the P text
    QByteArray price;  // the Price cell of a BadPrice row
};
// "row 5 (PLU 12): ..." in words.
QString DescribeIssue(const ArticleRowIssue& issue);

struct SendAllOutcome {
    ArticleRunEnd end = ArticleRunEnd::Completed;
    int sent = 0;    // P texts answered by the printer (refused ones included)
    int skipped = 0; // data rows without a PLU or a tax letter: nothing sent for them
    int lastRow = 0; // the last row sent, 0 when none
    // The status request carried one of the printer's error bits (the run went on); `status` is
    // its outcome.
    bool statusRefused = false;
    CommandOutcome status;
    QVector<ArticleRowIssue> issues; // in row order
};

// Send all: the status request, then QuietMode for the rest of the run and a P text for every
// data row with a PLU other than 0 and a tax letter. Only a link failure stops it; a row the
// printer refuses, that is too long for one frame or whose price the printer cannot hold (see
// ArticlePriceText) is noted and the run goes on. After each
// row sent, progress gets its row number; the cancel flag is looked at after each row sent.
// `started` is called once the status request is answered, before the first row: the driver
// offers Cancel from then on.
SendAllOutcome SendAllArticles(PrinterLink& link, const ArtTableModel& table,
                               const QByteArray& password, const RunObserver& observer,
                               const std::function<void()>& started = {});

struct ReadAllOutcome {
    ArticleRunEnd end = ArticleRunEnd::Completed;
    int read = 0; // articles now in the table
    // Answers (status request, "F", "N") that carried one of the printer's error bits; the walk
    // went on while they started with "P".
    int printerErrors = 0;
};

// Read all: clears the table first, then the status request, "F" and "N" for as long as the
// answers carry an article. Article k becomes row k; progress gets k after each row. The cancel
// flag is looked at after each "N": the article it brought is not added. `started` is called
// once "F" is answered, before the walk.
ReadAllOutcome ReadAllArticles(PrinterLink& link, ArtTableModel& table, const RunObserver& observer,
                               const std::function<void()>& started = {});

enum class DeleteEnd {
    StatusFailed, // the status request failed (link or printer error bits): nothing asked
    Declined,     // no password given: nothing sent
    TooLong,      // the D text does not fit one request frame: nothing sent
    LinkFailed,   // the D text went out but no valid answer came
    Refused,      // the printer answered with anything but "P"
    Deleted
};

struct DeleteOutcome {
    DeleteEnd end = DeleteEnd::StatusFailed;
    CommandOutcome last; // the outcome of the last command
    int textBytes = 0;   // length of the D text
};

// Delete one article, with QuietMode for the whole exchange: the status request, then the
// password (asked only once the printer answered; false declines), then the D text.
DeleteOutcome DeleteArticle(PrinterLink& link, qint32 plu,
                            const std::function<bool(QByteArray& password)>& askPassword);
