/*
 * Shows the link's frames in a table that can be filtered by command, with a hex view of the
 * current one, and saves the listed lines to a text file. The link reports to recorder_; Poll, run
 * by a timer while the window is visible, copies the new entries into TrafficModel, and the proxy
 * shown_ filters them for the table. Hiding the window stops the timer but not the recording, and
 * the next show catches up. Rows in the table and rows in the model differ under a filter, so
 * ShowHex and ShownLines map them through shown_ before they read the model.
 */
#include "traffic_form.h"

#include "base/prompts.h"
#include "base/text_codec.h"
#include "base/whole_file.h"
#include "printer_link.h"
#include "uikit/ui_scale.h"

#include <QBrush>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

// --- TrafficModel ---

TrafficModel::TrafficModel(int limit, QObject* parent)
    : QAbstractTableModel(parent), limit_(std::max(1, limit)) {}

int TrafficModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: Qt asks with a valid parent for the children of a cell, and there are
    // none.
    return parent.isValid() ? 0 : int(rows_.size());
}

int TrafficModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Columns;
}

QVariant TrafficModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const TraceEntry& entry = rows_[index.row()];
    switch (role) {
    case Qt::DisplayRole: {
        // The cells of one row share a single decoding through the cache in Line.
        const TraceLine& line = Line(index.row());
        switch (index.column()) {
        case TimeCol:
            return line.time;
        case DirectionCol:
            return line.direction;
        case CommandCol:
            return line.commandText;
        case DataCol:
            return line.data;
        case StatusCol:
            return line.status;
        case OutcomeCol:
            return line.outcome;
        }
        return {};
    }
    case Qt::ToolTipRole:
        // The columns with long texts repeat them in full as a tool tip, for when the column is
        // too narrow.
        return index.column() == StatusCol || index.column() == OutcomeCol ||
                       index.column() == DataCol
                   ? data(index, Qt::DisplayRole)
                   : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == TimeCol ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::ForegroundRole:
        // Failed attempts in red; a stale answer passed over cost nothing, but tells of a line
        // that doubles or delays answers: amber.
        if (entry.direction != TraceEntry::Direction::Answer ||
            entry.outcome == TraceEntry::Outcome::Accepted)
            return {};
        return QBrush(entry.outcome == TraceEntry::Outcome::Stale ? QColor(0xB0, 0x60, 0x00)
                                                                  : QColor(Qt::red));
    // The bare code as text, "74" and not "74 status request", for the filter to match exactly.
    case CommandRole:
        return QString::number(entry.command);
    default:
        return {};
    }
}

QVariant TrafficModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The titles must stand in the order of the column constants.
    static const char* const titles[Columns] = {"Time (s)", "",        "Command",
                                                "Data",     "Outcome", "Status"};
    return section >= 0 && section < Columns ? QString::fromLatin1(titles[section]) : QString();
}

void TrafficModel::Append(const QVector<TraceEntry>& entries) {
    if (entries.isEmpty())
        return;
    // Over the limit: the oldest rows go, a tenth more than needed, so that removals are rare.
    const qsizetype over = rows_.size() + entries.size() - limit_;
    if (over > 0) {
        // With a limit of 1000, 1000 rows held and 5 new ones, over is 5 and 105 rows go, leaving
        // 900 after the append. The next removal is then some 100 frames away.
        const int drop = int(std::min<qsizetype>(rows_.size(), over + limit_ / 10));
        if (drop > 0) {
            beginRemoveRows({}, 0, drop - 1);
            rows_.remove(0, drop);
            // Row numbers have shifted, so the cached line belongs to another row now. This has to
            // come after the removal, since listeners may still read old rows during
            // beginRemoveRows, and before endRemoveRows, when they read the new ones.
            cachedRow_ = -1;
            endRemoveRows();
        }
    }
    // A batch larger than the limit has emptied the list above; only its newest limit_ entries are
    // kept.
    const qsizetype skip = std::max<qsizetype>(0, entries.size() - limit_);
    const int first = int(rows_.size());
    beginInsertRows({}, first, first + int(entries.size() - skip) - 1);
    rows_.append(entries.mid(skip));
    endInsertRows();
}

// The reference is to the one shared cache and changes with the next call for another row, so use
// or copy it first. The row must exist.
const TraceLine& TrafficModel::Line(int row) const {
    if (row != cachedRow_) {
        cached_ = DecodeTraceEntry(rows_[row]);
        cachedRow_ = row;
    }
    return cached_;
}

void TrafficModel::Clear() {
    beginResetModel();
    rows_.clear();
    cachedRow_ = -1;
    endResetModel();
}

// --- TTrafficForm ---

TTrafficForm::TTrafficForm(PrinterLink& link, Prompts& prompts, QWidget* parent)
    : QWidget(parent, Qt::Window), link_(link), prompts_(prompts) {
    setObjectName("Traffic");
    setWindowTitle("Traffic");
    // The design size, but never larger than the screen it opens on.
    QSize size(Scaled(1500), Scaled(700));
    // With 1280 by 720 available, a design size of 1500 by 700 becomes 1152 by 648.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);

    // The model holds as many entries as the recorder's default capacity, so the table can show a
    // full recorder.
    model_ = new TrafficModel(LinkTraceRecorder::DefaultCapacity, this);
    shown_ = new QSortFilterProxyModel(this);
    shown_->setSourceModel(model_);
    shown_->setFilterRole(TrafficModel::CommandRole);
    shown_->setFilterKeyColumn(TrafficModel::CommandCol);

    auto* filterLbl = new QLabel("Command:", this);
    filterLbl->setObjectName("FilterLbl");
    CmdFilter = new QComboBox(this);
    CmdFilter->setObjectName("CmdFilter");
    // The data -1 marks the entry that filters nothing; CmdFilterChange tests for a negative code.
    // It must stay at index 0, because AddFilterEntries places the codes from index 1 on.
    CmdFilter->addItem("All commands", -1);
    CmdFilter->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filterLbl->setBuddy(CmdFilter);
    CountLbl = new QLabel(this);
    CountLbl->setObjectName("CountLbl");
    // Its text changes at every catch-up: never a reason to lay the window out again.
    CountLbl->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    ClearBt = new QPushButton("Clear", this);
    ClearBt->setObjectName("ClearBt");
    ClearBt->setAutoDefault(false);
    SaveBt = new QPushButton("Save", this);
    SaveBt->setObjectName("SaveBt");
    SaveBt->setAutoDefault(false);

    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // A table with rows of one fixed height: a long list takes new rows without laying out the
    // old ones again.
    FrameList = new QTableView(this);
    FrameList->setObjectName("FrameList");
    FrameList->setModel(shown_);
    FrameList->setFont(fixed);
    FrameList->setShowGrid(false);
    FrameList->setWordWrap(false);
    FrameList->setSelectionBehavior(QAbstractItemView::SelectRows);
    FrameList->setSelectionMode(QAbstractItemView::SingleSelection);
    FrameList->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    FrameList->verticalHeader()->hide();
    FrameList->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FrameList->verticalHeader()->setDefaultSectionSize(QFontMetrics(fixed).height() + 4);
    FrameList->horizontalHeader()->setHighlightSections(false);
    FrameList->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The status column has no width of its own below, as the last section takes the room that is
    // left.
    FrameList->horizontalHeader()->setStretchLastSection(true);
    const int chars = QFontMetrics(fixed).horizontalAdvance(QLatin1Char('0'));
    // Room for the usual texts: "1234.567890", "<-", "76 state of the fiscal transaction",
    // "stale answer of 0x20 (CMD 53), passed over".
    FrameList->setColumnWidth(TrafficModel::TimeCol, chars * 13);
    FrameList->setColumnWidth(TrafficModel::DirectionCol, chars * 4);
    FrameList->setColumnWidth(TrafficModel::CommandCol, chars * 37);
    FrameList->setColumnWidth(TrafficModel::DataCol, chars * 24);
    FrameList->setColumnWidth(TrafficModel::OutcomeCol, chars * 44);

    HexView = new QPlainTextEdit(this);
    HexView->setObjectName("HexView");
    HexView->setReadOnly(true);
    HexView->setFont(fixed);
    HexView->setLineWrapMode(QPlainTextEdit::NoWrap);

    auto* split = new QSplitter(Qt::Vertical, this);
    split->setObjectName("Splitter");
    split->addWidget(FrameList);
    split->addWidget(HexView);
    split->setStretchFactor(0, 4);
    split->setStretchFactor(1, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(filterLbl);
    top->addWidget(CmdFilter);
    top->addSpacing(Scaled(16));
    top->addWidget(CountLbl, 1);
    top->addWidget(ClearBt);
    top->addWidget(SaveBt);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(split, 1);

    connect(SaveBt, &QPushButton::clicked, this, &TTrafficForm::SaveBtClick);
    connect(ClearBt, &QPushButton::clicked, this, &TTrafficForm::ClearBtClick);
    connect(CmdFilter, &QComboBox::currentIndexChanged, this, &TTrafficForm::CmdFilterChange);
    // setModel gives the table a new selection model, so this connection has to come after it and
    // would be lost with another setModel.
    connect(FrameList->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) { ShowHex(current); });
    poll_.setInterval(PollMs);
    connect(&poll_, &QTimer::timeout, this, &TTrafficForm::Poll);
    // Gives the count label its first text. The timer is not started until the window is shown.
    Poll();
}

TTrafficForm::~TTrafficForm() {
    // The recorder goes with this form, so the link must not keep its address; a listener set by
    // someone else is left in place. The link has to outlive the form.
    if (link_.TraceListener() == &recorder_)
        link_.SetTraceListener(nullptr);
}

void TTrafficForm::StartRecording() {
    // Does not displace a listener that is already there, so repeated calls change nothing.
    if (!link_.TraceListener())
        link_.SetTraceListener(&recorder_);
}

void TTrafficForm::showEvent(QShowEvent* event) {
    StartRecording();
    // Fetches what was recorded while the window was hidden, without waiting for the first tick.
    Poll();
    poll_.start();
    QWidget::showEvent(event);
}

void TTrafficForm::hideEvent(QHideEvent* event) {
    poll_.stop();
    QWidget::hideEvent(event);
}

void TTrafficForm::Poll() {
    QVector<TraceEntry> batch;
    // next_ carries the reading position from one call to the next, so that a call fetches just
    // what came since.
    next_ = recorder_.CopySince(next_, batch);
    if (!batch.isEmpty()) {
        // The view follows the newest frame unless the user has scrolled up.
        QScrollBar* bar = FrameList->verticalScrollBar();
        // Must be read before the append, because new rows raise the maximum and the view would no
        // longer seem to be at its end.
        const bool atEnd = bar->value() >= bar->maximum();
        model_->Append(batch);
        AddFilterEntries(batch);
        if (atEnd)
            FrameList->scrollToBottom();
    }
    // Set even without new entries, since a filter change or a clear also alters the counts.
    CountLbl->setText(QStringLiteral("Frames: %1 shown, %2 held")
                          .arg(shown_->rowCount())
                          .arg(model_->rowCount()));
}

void TTrafficForm::AddFilterEntries(const QVector<TraceEntry>& entries) {
    for (const TraceEntry& e : entries) {
        if (filterCodes_.contains(e.command))
            continue;
        filterCodes_.insert(e.command);
        // The entries after "All commands" in the order of their codes.
        int at = 1;
        // With 48 and 74 listed, a new 69 passes 48 at index 1, stops at 74 and goes in at index
        // 2.
        while (at < CmdFilter->count() && CmdFilter->itemData(at).toInt() < e.command)
            ++at;
        const QString name = CommandName(e.command);
        CmdFilter->insertItem(at,
                              name.isEmpty() ? QString::number(e.command)
                                             : QStringLiteral("%1 %2").arg(e.command).arg(name),
                              e.command);
    }
}

void TTrafficForm::CmdFilterChange() {
    const int code = CmdFilter->currentData().toInt();
    // The anchors make the whole code match, so that 10 would not also let 107 through. An empty
    // pattern lets every row pass.
    shown_->setFilterRegularExpression(code < 0 ? QString() : QStringLiteral("^%1$").arg(code));
    HexView->clear();
    Poll();
}

void TTrafficForm::ShowHex(const QModelIndex& current) {
    // There is no current row once the list is emptied or the filter hides all of it.
    if (!current.isValid()) {
        HexView->clear();
        return;
    }
    const int row = shown_->mapToSource(current).row();
    const TraceEntry& entry = model_->Entry(row);
    QStringList lines = {TraceLineText(model_->Line(row)), QString()};
    lines += HexLines(entry);
    HexView->setPlainText(lines.join('\n'));
}

// Gives only the rows that pass the filter, so a saved file holds what the table lists and not all
// that is held.
QStringList TTrafficForm::ShownLines() const {
    QStringList lines;
    for (int i = 0; i < shown_->rowCount(); ++i)
        lines << TraceLineText(model_->Line(shown_->mapToSource(shown_->index(i, 0)).row()));
    return lines;
}

void TTrafficForm::ClearBtClick() {
    // Takes in the waiting frames first, so that next_ has moved past them and their commands are
    // in the filter list, which is kept when the frames go.
    Poll();
    recorder_.Clear();
    model_->Clear();
    HexView->clear();
    Poll();
}

void TTrafficForm::SaveBtClick() {
    // Brings in frames recorded since the last tick, so that they are saved too.
    Poll();
    FileDialogRequest dialog;
    dialog.objectName = "SaveTrafficDlg";
    dialog.caption = "Save Traffic";
    dialog.filterText = "Text files (*.txt)";
    dialog.defaultSuffix = "txt";
    dialog.directory = ".";
    const QString name = prompts_.SaveFileName(dialog);
    if (name.isEmpty())
        return;
    if (QFileInfo::exists(name) && !prompts_.AskYesNo("Warning", "File exists. Overwrite?"))
        return;

    QByteArray bytes;
    // The lines are gathered only after the questions are answered, so a cancelled save decodes
    // nothing. They are encoded in memory as Windows-1251 with CR LF ends, and the file is written
    // in one go.
    for (const QString& line : ShownLines())
        bytes += ToCp1251(line) + "\r\n";
    // The old file stays until the new one is written whole.
    WholeFileError error;
    if (!WriteWholeFile(name, bytes, &error))
        prompts_.ErrorWithDetail(
            QStringLiteral("The traffic could not be saved"),
            QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(name), error.reason));
}
