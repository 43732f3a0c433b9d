#include "art_grid.h"

#include "art_table_model.h"
#include "base/text_codec.h"
#include "uikit/ui_scale.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStyleOptionHeader>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTimer>

#include <array>

namespace {

// Column widths of the original layout, in pixels at 120 pixels per inch.
constexpr std::array<int, ArtTableModel::Columns> DesignWidths = {53, 32, 45, 75, 71, 411};
// The captions that the show handler writes into row 0.
const std::array<const char*, ArtTableModel::Columns> Captions = {"PLU",   "Tax",      "Group",
                                                                  "Price", "Quantity", "Name"};
// The widest usual text of a column, shown whole: a six-digit PLU, and a price of 9999999.99,
// which single precision turns into 10000000.00.
const std::array<const char*, ArtTableModel::Columns> WidestTexts = {
    "999999", nullptr, nullptr, "10000000.00", nullptr, nullptr};

// The table as the view sees it: table row 0 is the horizontal header, table rows 1..n are the
// view's rows 0..n-1. Changes of the table are gathered and applied on the next event-loop turn,
// so that a load of many rows updates the view once. A stream of changes, one per turn (a read
// of thousands of articles from the printer), is applied every StreamIntervalMs instead: the
// view would otherwise lay itself out and repaint once per row, which costs more than the
// printer's exchanges.
class ArtGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    ArtGridModel(ArtTableModel& table, QTableView* view)
        : QAbstractTableModel(view), table_(table), view_(view), rows_(table.RowCount() - 1) {
        streamTimer_.setSingleShot(true);
        connect(&streamTimer_, &QTimer::timeout, this, &ArtGridModel::Reload);
        connect(&table_, &ArtTableModel::TableChanged, this, &ArtGridModel::ScheduleReload);
        connect(&table_, &ArtTableModel::CurrentRowChanged, this, [this] {
            Reload();
            // A row the user picked is already shown by the view itself.
            if (!fromView_)
                ShowCurrentRow(true);
        });
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : rows_;
    }
    int columnCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : ArtTableModel::Columns;
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole || !index.isValid())
            return {};
        return FromCp1251(table_.Cell(index.column(), index.row() + 1));
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole)
            return FromCp1251(table_.Cell(section, 0));
        if (role == Qt::TextAlignmentRole)
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        return {};
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override {
        return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
    }

    // The user moved the view's current row: the table follows.
    void ViewRowChanged(const QModelIndex& current) {
        if (syncing_ || !current.isValid())
            return;
        fromView_ = true;
        table_.SetCurrentRow(current.row() + 1);
        fromView_ = false;
    }

    void KeepSelection() {
        if (!syncing_ && !view_->selectionModel()->hasSelection())
            ShowCurrentRow(false);
    }

private:
    void ScheduleReload() {
        if (pending_)
            return;
        pending_ = true;
        const qint64 since = sinceReload_.isValid() ? sinceReload_.elapsed() : StreamIntervalMs;
        if (streak_ >= StreamReloads && since < StreamIntervalMs)
            streamTimer_.start(int(StreamIntervalMs - since));
        else
            QMetaObject::invokeMethod(this, &ArtGridModel::Reload, Qt::QueuedConnection);
    }

    // Brings the view's row count and texts up to the table. Rows are added or removed at the
    // end and the rest is repainted, which keeps the scroll position.
    void Reload() {
        if (!pending_)
            return;
        pending_ = false;
        streamTimer_.stop();
        // Reloads that follow each other closely make a stream.
        const bool close = sinceReload_.isValid() && sinceReload_.elapsed() < 2 * StreamIntervalMs;
        streak_ = close ? streak_ + 1 : 0;
        sinceReload_.start();
        syncing_ = true;
        const int now = table_.RowCount() - 1;
        if (now > rows_) {
            beginInsertRows({}, rows_, now - 1);
            rows_ = now;
            endInsertRows();
        } else if (now < rows_) {
            beginRemoveRows({}, now, rows_ - 1);
            rows_ = now;
            endRemoveRows();
        }
        if (rows_ > 0)
            emit dataChanged(index(0, 0), index(rows_ - 1, ArtTableModel::Columns - 1),
                             {Qt::DisplayRole});
        // A changed caption has the header measure all its sections again: only when one did.
        ArtTableModel::Row captions;
        for (int c = 0; c < ArtTableModel::Columns; ++c)
            captions[c] = table_.Cell(c, 0);
        if (captions != captions_) {
            captions_ = captions;
            emit headerDataChanged(Qt::Horizontal, 0, ArtTableModel::Columns - 1);
        }
        syncing_ = false;
        ShowCurrentRow(false);
    }

    // Selects the table's current row in the view; the header row selects nothing.
    void ShowCurrentRow(bool scroll) {
        QItemSelectionModel* selection = view_->selectionModel();
        if (!selection)
            return;
        const int row = table_.CurrentRow() - 1;
        syncing_ = true;
        if (row < 0 || row >= rows_) {
            selection->clear();
        } else if (selection->currentIndex().row() != row || !selection->isRowSelected(row, {})) {
            const int column = qMax(0, selection->currentIndex().column());
            const QModelIndex target = index(row, column);
            selection->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
            if (scroll)
                view_->scrollTo(target);
        }
        syncing_ = false;
    }

    static constexpr qint64 StreamIntervalMs = 100;
    // Reloads in a row, each within twice the interval of the one before, that make a stream.
    static constexpr int StreamReloads = 3;

    ArtTableModel& table_;
    QTableView* view_;
    int rows_;
    ArtTableModel::Row captions_;
    QElapsedTimer sinceReload_;
    QTimer streamTimer_;
    int streak_ = 0;
    bool pending_ = false;
    bool syncing_ = false;
    bool fromView_ = false;
};

// The column header; it tells how wide a section must be to show a caption whole.
class ArtGridHeader : public QHeaderView {
    Q_OBJECT
public:
    explicit ArtGridHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

    // As QHeaderView measures a section for its contents (bold, to be safe), for any caption.
    int CaptionWidth(const QString& caption) const {
        QStyleOptionHeader option;
        initStyleOption(&option);
        QFont bold = font();
        bold.setBold(true);
        option.fontMetrics = QFontMetrics(bold);
        option.text = caption;
        return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this).width();
    }

    // QHeaderView measures all its captions again whenever any cell of the grid changes (every
    // row read from the printer), though only the captions, the font and the style count: here
    // it is measured once, and again only when one of these changed.
    QSize sizeHint() const override {
        if (!hint_.isValid())
            hint_ = QHeaderView::sizeHint();
        return hint_;
    }
    void CaptionsChanged() { hint_ = QSize(); }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            hint_ = QSize();
        QHeaderView::changeEvent(event);
    }

private:
    mutable QSize hint_;
};

// The grid keeps its rows one text line high, and its columns wide enough for their captions,
// whatever font the window gives it.
class ArtGridView : public QTableView {
    Q_OBJECT
public:
    explicit ArtGridView(QWidget* parent) : QTableView(parent), header_(new ArtGridHeader(this)) {
        setHorizontalHeader(header_);
    }

    void FitToFont() {
        verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        // The designed widths assume a narrower font than the one in use: a column is widened
        // where its caption or its widest usual text would be cut.
        for (int c = 0; c < ArtTableModel::Columns; ++c) {
            int width = qMax(Scaled(DesignWidths[c]), header_->CaptionWidth(Captions[c]));
            if (WidestTexts[c])
                width = qMax(width, CellWidth(WidestTexts[c]));
            header_->resizeSection(c, width);
        }
    }

    ArtGridHeader* Header() const { return header_; }

    // Rows are selected whole and there is no horizontal scroll bar: the grid scrolls up and
    // down only. Once the vertical scroll bar takes its width, the columns are wider than the
    // view, and showing a cell of the Name column would push the PLU column out of sight.
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override {
        QTableView::scrollTo(index.isValid() ? index.siblingAtColumn(0) : index, hint);
    }

protected:
    void changeEvent(QEvent* event) override {
        QTableView::changeEvent(event);
        if (event->type() == QEvent::FontChange)
            FitToFont();
    }

private:
    // The width a cell needs to show the text whole, as the item delegate measures it, and the
    // grid line.
    int CellWidth(const QString& text) const {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.features |= QStyleOptionViewItem::HasDisplay;
        option.text = text;
        const QSize size =
            style()->sizeFromContents(QStyle::CT_ItemViewItem, &option, QSize(), this);
        return size.width() + (showGrid() ? 1 : 0);
    }

    ArtGridHeader* header_;
};

} // namespace

QTableView* CreateArtGrid(ArtTableModel& model, QWidget* parent) {
    auto* view = new ArtGridView(parent);
    view->setObjectName("ArtTable");
    auto* grid = new ArtGridModel(model, view);
    // Before the header's own connection, so that it measures the new captions.
    QObject::connect(grid, &QAbstractItemModel::headerDataChanged, view->Header(),
                     &ArtGridHeader::CaptionsChanged);
    view->setModel(grid);

    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setTabKeyNavigation(false);
    view->setWordWrap(false);
    view->setShowGrid(true);
    view->setCornerButtonEnabled(false);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    QHeaderView* rows = view->verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);

    QHeaderView* columns = view->horizontalHeader();
    columns->setSectionsClickable(false);
    columns->setSectionsMovable(false);
    columns->setHighlightSections(false);
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(QHeaderView::Interactive);
    view->FitToFont();

    QObject::connect(view->selectionModel(), &QItemSelectionModel::currentRowChanged, grid,
                     [grid](const QModelIndex& current) { grid->ViewRowChanged(current); });
    // A row stays selected while it is current (a Ctrl+click would otherwise clear it).
    QObject::connect(view->selectionModel(), &QItemSelectionModel::selectionChanged, grid,
                     [grid] { grid->KeepSelection(); });

    // Start with the table's current row selected.
    const int current = model.CurrentRow();
    if (current >= 1 && current < model.RowCount())
        view->selectionModel()->setCurrentIndex(grid->index(current - 1, 0),
                                                QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    return view;
}

void WriteArtHeader(ArtTableModel& model) {
    ArtTableModel::Row row;
    for (int c = 0; c < ArtTableModel::Columns; ++c)
        row[c] = Captions[c];
    model.SetHeader(row);
}

#include "art_grid.moc"
