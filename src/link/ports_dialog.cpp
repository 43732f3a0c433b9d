/*
 * Shows the system's serial ports, edits the device of each port list entry and searches the ports
 * for the printer. Prepare must run before the dialog is shown: it reads the inventory, fills the
 * table and boxes and clears the last search. FindBtClick runs ProbePorts in place while window
 * events are processed, so searching_ holds off accept and a second search, and reject becomes a
 * stop request through cancelSearch_. The boxes hold the edited entries, which are written to the
 * settings in accept. foundEntry_ and foundSpeed_ keep a successful search past OK.
 */
#include "ports_dialog.h"

#include "base/program_settings.h"
#include "base/prompts.h"
#include "base/run_control.h"
#include "port_inventory.h"
#include "port_names.h"
#include "port_probe.h"
#include "qt_serial_channel.h"
#include "uikit/control_labels.h"
#include "uikit/ui_scale.h"
#include "uikit/window_kit.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

enum Column { DeviceCol, EntriesCol, DescriptionCol, MakerCol, SerialCol, UsbCol, ByIdCol };

} // namespace

TPortsDlg::TPortsDlg(const PortInventory& inventory, Prompts& prompts, QString settingsPath,
                     QWidget* parent)
    : QDialog(parent, FixedDialogFlags()), inventory_(inventory), prompts_(prompts),
      settingsPath_(std::move(settingsPath)) {
    setObjectName("PortsDlg");
    setWindowTitle(QStringLiteral("Ports"));

    // The seven columns, their headings and the cells Prepare fills share one order; change them
    // together.
    portTable_ = new QTableWidget(0, 7, this);
    portTable_->setObjectName("PortTable");
    portTable_->setAccessibleName(QStringLiteral("Serial ports"));
    portTable_->setHorizontalHeaderLabels({QStringLiteral("Device"), QStringLiteral("Entry"),
                                           QStringLiteral("Description"), QStringLiteral("Maker"),
                                           QStringLiteral("Serial number"), QStringLiteral("USB"),
                                           QStringLiteral("Stable name")});
    portTable_->verticalHeader()->hide();
    portTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    portTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
    portTable_->setSelectionMode(QAbstractItemView::SingleSelection);
    portTable_->horizontalHeader()->setStretchLastSection(true);
    portTable_->setMinimumSize(Scaled(720), Scaled(140));
    auto* tableLbl =
        MakeLabel("PortTableLbl", QStringLiteral("Serial ports of this system:"), portTable_, this);

    auto* entries = new QGroupBox(QStringLiteral("Port list entries"), this);
    entries->setObjectName("EntriesBox");
    auto* grid = new QGridLayout(entries);
    const QStringList names = PortEntryNames();
    for (int i = 0; i < names.size(); ++i) {
        auto* box = new QComboBox(entries);
        box->setObjectName(QStringLiteral("ComBox%1").arg(i + 1));
        box->setEditable(true);
        box->setInsertPolicy(QComboBox::NoInsert);
        box->setMinimumWidth(Scaled(280));
        box->setToolTip(QStringLiteral("A port of the list, or a device path typed in"));
        auto* label = MakeLabel(QStringLiteral("ComLbl%1").arg(i + 1).toLatin1().constData(),
                                names[i] + QLatin1Char(':'), box, entries);
        // Entries run down in columns of four, each a label and a box: i = 5 (Com6) lands in row
        // 1, its label in column 2 and its box in column 3.
        const int row = i % 4;
        const int col = (i / 4) * 2;
        grid->addWidget(label, row, col);
        grid->addWidget(box, row, col + 1);
        entryBoxes_ << box;
    }

    findBt_ = MakeButton("FindBt", QStringLiteral("Find printer"), this);
    // The speeds are written out in this text; a change to ProbeSpeeds must be made here too.
    findBt_->setToolTip(QStringLiteral(
        "Asks every port for the printer's status at 19200, 115200, 57600 and 9600 bit/s"));
    findBar_ = new QProgressBar(this);
    findBar_->setObjectName("FindBar");
    findBar_->setAccessibleName(QStringLiteral("Search progress"));
    findBar_->setTextVisible(false);
    findLbl_ = new QLabel(this);
    findLbl_->setObjectName("FindLbl");
    // Plain text, because device paths and system messages are shown here and must not be read as
    // markup.
    findLbl_->setTextFormat(Qt::PlainText);
    findLbl_->setWordWrap(true);
    findLbl_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Room for three lines, so that the fixed-size dialog keeps its height for messages up to that
    // long.
    findLbl_->setMinimumHeight(findLbl_->fontMetrics().lineSpacing() * 3);

    okBt_ = MakeButton("OkBt", QStringLiteral("OK"), this);
    okBt_->setDefault(true);
    cancelBt_ = MakeButton("CancelBt", QStringLiteral("Cancel"), this);

    auto* findRow = new QHBoxLayout;
    findRow->addWidget(findBt_);
    findRow->addWidget(findBar_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okBt_);
    buttons->addWidget(cancelBt_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tableLbl);
    layout->addWidget(portTable_);
    layout->addWidget(entries);
    layout->addLayout(findRow);
    layout->addWidget(findLbl_);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->activate();

    connect(findBt_, &QPushButton::clicked, this, &TPortsDlg::FindBtClick);
    connect(okBt_, &QPushButton::clicked, this, &TPortsDlg::accept);
    connect(cancelBt_, &QPushButton::clicked, this, &TPortsDlg::reject);
    // A port picked in the table goes to the entry whose box had the focus last.
    connect(portTable_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) {
        if (row >= 0 && row < stableNames_.size())
            entryBoxes_.value(currentEntry_)->setCurrentText(stableNames_[row]);
    });
    for (QComboBox* box : entryBoxes_)
        box->installEventFilter(this);
}

// Remembers which entry box last took the focus; a click on the table or on Find printer moves the
// focus away but leaves currentEntry_ as it was.
bool TPortsDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        // The cast pointer is only compared, never dereferenced, so an object that is not one of
        // the boxes just gives -1.
        const qsizetype entry = entryBoxes_.indexOf(static_cast<QComboBox*>(watched));
        if (entry >= 0)
            currentEntry_ = int(entry);
    }
    return QDialog::eventFilter(watched, event);
}

void TPortsDlg::Prepare(const QStringList& portDevices, int currentEntry, bool connected) {
    // Clamped to an existing box, since the value picks from entryBoxes_ later: -1 becomes 0, and
    // with eight boxes 8 becomes 7.
    currentEntry_ = qBound(0, currentEntry, int(entryBoxes_.size()) - 1);
    foundEntry_ = -1;
    foundSpeed_ = 0;
    cancelSearch_ = false;
    const QList<SerialPortEntry> ports = inventory_.Ports();
    stableNames_.clear();
    portTable_->setRowCount(int(ports.size()));
    for (int row = 0; row < ports.size(); ++row) {
        const SerialPortEntry& port = ports[row];
        stableNames_ << port.StableName();
        const QStringList cells{
            port.device,       PortEntriesText(PortEntriesOf(port, portDevices)),
            port.description,  port.manufacturer,
            port.serialNumber, port.UsbIds(),
            port.byId};
        for (int col = 0; col < cells.size(); ++col) {
            auto* item = new QTableWidgetItem(cells[col]);
            item->setToolTip(cells[col]);
            portTable_->setItem(row, col, item);
        }
    }
    portTable_->resizeColumnsToContents();
    for (int i = 0; i < entryBoxes_.size(); ++i) {
        QComboBox* box = entryBoxes_[i];
        // Filling an emptied box selects its first port, so the entry's own device is set last; an
        // entry without one ends up blank.
        box->clear();
        box->addItems(stableNames_);
        box->setCurrentText(portDevices.value(i));
    }
    findBar_->setValue(0);
    findBt_->setEnabled(!connected);
    findLbl_->setText(connected ? QStringLiteral("Disconnect to search for the printer: the port "
                                                 "the main window holds cannot be asked.")
                                : (ports.isEmpty() ? QStringLiteral("The system has no serial "
                                                                    "port; a device path can be "
                                                                    "typed in.")
                                                   : QString()));
    entryBoxes_.value(currentEntry_)->setFocus();
}

// Position i is entry i: a blank box gives an empty string and keeps its place, so the indexes go
// on matching the entries.
QStringList TPortsDlg::PortDevices() const {
    QStringList devices;
    for (const QComboBox* box : entryBoxes_)
        devices << box->currentText().trimmed();
    return devices;
}

// The chosen entry comes first, then the other entries, then the system ports that no entry names.
// Repeats are found by canonical path, but the first spelling is kept: with Com1 a by-id link to
// /dev/ttyUSB0, and ttyUSB0 and ttyS0 in the system, the result is the link and /dev/ttyS0.
QStringList TPortsDlg::SearchOrder() const {
    QStringList devices;
    QStringList seen;
    const auto add = [&](const QString& device) {
        const QString key = CanonicalDevicePath(device);
        if (key.isEmpty() || seen.contains(key))
            return;
        seen << key;
        devices << device;
    };
    const QStringList entries = PortDevices();
    add(entries.value(currentEntry_));
    for (const QString& device : entries)
        add(device);
    for (const SerialPortEntry& port : inventory_.Ports())
        add(port.device);
    return devices;
}

// Cancel is left enabled during a search, since it is the button that stops it.
void TPortsDlg::SetSearching(bool searching) {
    searching_ = searching;
    findBt_->setEnabled(!searching);
    okBt_->setEnabled(!searching);
    portTable_->setEnabled(!searching);
    for (QComboBox* box : entryBoxes_)
        box->setEnabled(!searching);
    cancelBt_->setToolTip(searching ? QStringLiteral("Stops the search")
                                    : QStringLiteral("Closes without saving"));
}

void TPortsDlg::FindBtClick() {
    // Window events run inside ProbePorts, so this slot could be entered again before the first
    // search ends.
    if (searching_)
        return;
    const QStringList devices = SearchOrder();
    if (devices.isEmpty()) {
        findLbl_->setText(QStringLiteral("There is no port to search."));
        return;
    }
    foundEntry_ = -1;
    foundSpeed_ = 0;
    cancelSearch_ = false;
    SetSearching(true);
    // One step a request: 3 ports at 4 speeds make 12. ProbePorts counts skipped speeds as well,
    // so its values fit this range.
    findBar_->setRange(0, int(devices.size() * ProbeSpeeds.size()));
    findBar_->setValue(0);
    findLbl_->setText(QStringLiteral("Searching %1 port(s)…").arg(devices.size()));
    QtSerialChannel channel(clock_);
    RunObserver observer;
    // The observer gets the flag's address, not its value, so reject can set it while ProbePorts
    // is still running.
    observer.cancel = &cancelSearch_;
    observer.progress = [this](qint64 done) { findBar_->setValue(int(done)); };
    // The ports that did not open, by reason: one line a reason.
    QStringList reasons;
    // Runs parallel to reasons: unopened[i] lists the devices that failed with reasons[i].
    QList<QStringList> unopened;
    const ProbeResult result =
        ProbePorts(channel, clock_, devices, false, observer, [&](const PortProbe& port) {
            if (port.openError.isEmpty())
                return;
            const qsizetype at = reasons.indexOf(port.openError);
            if (at >= 0) {
                unopened[at] << port.device;
            } else {
                reasons << port.openError;
                unopened << QStringList{port.device};
            }
        });
    SetSearching(false);

    // Looked at before the cancel flag: an answer counts even when the search was stopped as it
    // came.
    const PortProbe* found = result.Found();
    if (found) {
        // The entry that opens the port already, else the entry chosen, set to the port's stable
        // name.
        const QString key = CanonicalDevicePath(found->device);
        const QStringList entries = PortDevices();
        int entry = -1;
        // The loop ends at the first match, so the lowest entry wins when several name the port.
        for (int i = 0; i < entries.size() && entry < 0; ++i) {
            if (CanonicalDevicePath(entries[i]) == key)
                entry = i;
        }
        if (entry < 0) {
            entry = currentEntry_;
            // The device path is the fallback if the port has left the inventory since it
            // answered.
            QString name = found->device;
            for (const SerialPortEntry& port : inventory_.Ports()) {
                if (CanonicalDevicePath(port.device) == key)
                    name = port.StableName();
            }
            entryBoxes_[entry]->setCurrentText(name);
        }
        foundEntry_ = entry;
        foundSpeed_ = found->speed;
        findBar_->setValue(findBar_->maximum());
        findLbl_->setText(QStringLiteral("The printer answered on %1 at %2 bit/s: %3 opens it. OK "
                                         "saves the entries and picks %3 and %2 bit/s.")
                              .arg(found->device)
                              .arg(found->speed)
                              .arg(PortEntryNames().value(entry)));
        return;
    }
    // Ports that did not open are counted here too; the lines added below tell them apart.
    QString text =
        result.cancelled
            ? QStringLiteral("Search stopped; no printer found yet.")
            : QStringLiteral("No printer answered on %1 port(s).").arg(result.ports.size());
    for (qsizetype i = 0; i < reasons.size(); ++i)
        text += QStringLiteral("\nNot opened: %1: %2")
                    .arg(unopened[i].join(QStringLiteral(", ")), reasons[i]);
    findLbl_->setText(text);
}

// Closes only once the entries are written; after a failure the dialog stays open with the boxes
// as typed. A call during a search is ignored because FindBtClick is still running and uses the
// dialog.
void TPortsDlg::accept() {
    if (searching_)
        return;
    QString error;
    if (!WritePortDevices(settingsPath_, PortDevices(), &error)) {
        prompts_.ErrorWithDetail(QStringLiteral("Can't save the port settings"), error);
        return;
    }
    QDialog::accept();
}

// Cancel, Escape and the window's close button all come here. During a search they only raise the
// flag: ProbePorts sees it before its next request, FindBtClick reports the stop, and a further
// Cancel closes the dialog.
void TPortsDlg::reject() {
    if (searching_) {
        cancelSearch_ = true;
        return;
    }
    // A printer that was found but not confirmed with OK is forgotten.
    foundEntry_ = -1;
    foundSpeed_ = 0;
    QDialog::reject();
}
