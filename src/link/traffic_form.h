#pragma once

#include "link_trace.h"
#include "trace_text.h"

#include <QAbstractTableModel>
#include <QList>
#include <QSet>
#include <QTimer>
#include <QWidget>

class PrinterLink;
class Prompts;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

// The frames of the traffic window: one row per frame, the columns of its line (decoded when
// shown: the rows hold the entries, whose bytes the recorder shares). Rows come in batches; the
// oldest go once there are more than the limit.
class TrafficModel final : public QAbstractTableModel {
public:
    enum Column { TimeCol, DirectionCol, CommandCol, DataCol, OutcomeCol, StatusCol, Columns };
    // The command code of a row, as text (what the command filter matches).
    static constexpr int CommandRole = Qt::UserRole;

    explicit TrafficModel(int limit, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void Append(const QVector<TraceEntry>& entries);
    void Clear();
    const TraceEntry& Entry(int row) const { return rows_[row]; }
    const TraceLine& Line(int row) const;

private:
    int limit_;
    QList<TraceEntry> rows_;
    // The line last decoded (a view asks for one row's columns in turn).
    mutable int cachedRow_ = -1;
    mutable TraceLine cached_;
};

// The traffic window: every frame on the line, as the link's trace records it, one line each,
// failed attempts in red, stale answers passed over in amber; the hex of the selected frame; a
// filter by command; Save writes the lines shown. Not modal: it stays open during runs and catches
// up five times a second (a paint costs a few ms, and one that ends after an answer has come delays
// the next command). The recording starts when the window is first shown and goes on until it is
// destroyed.
class TTrafficForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int PollMs = 200;

    TTrafficForm(PrinterLink& link, Prompts& prompts, QWidget* parent = nullptr);
    ~TTrafficForm() override;

    QComboBox* CmdFilter = nullptr;
    QTableView* FrameList = nullptr;
    QPlainTextEdit* HexView = nullptr;
    QLabel* CountLbl = nullptr;
    QPushButton* ClearBt = nullptr;
    QPushButton* SaveBt = nullptr;

    // Starts the recording (when no one else listens to the link).
    void StartRecording();
    // Takes the frames recorded since the last look into the list.
    void Poll();
    // The lines shown (after the filter), as text.
    QStringList ShownLines() const;
    LinkTraceRecorder& Recorder() { return recorder_; }
    TrafficModel& Model() { return *model_; }

public slots:
    void SaveBtClick();
    void ClearBtClick();
    void CmdFilterChange();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void ShowHex(const QModelIndex& current);
    void AddFilterEntries(const QVector<TraceEntry>& entries);

    PrinterLink& link_;
    Prompts& prompts_;
    LinkTraceRecorder recorder_;
    quint64 next_ = 0; // the recorder's number of the next frame to take
    TrafficModel* model_ = nullptr;
    QSortFilterProxyModel* shown_ = nullptr;
    QSet<int> filterCodes_;
    QTimer poll_;
};
