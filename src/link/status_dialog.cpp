/*
 * Shows the printer's status bits and two link flags as check boxes in a fixed-size window. The
 * constructor makes the named boxes column by column, then walks StatusLayout to caption them and
 * to pair each with its status bit in printerBoxes_. FormShow runs through those pairs and copies
 * the link's present bytes and flags into the ticks. It runs when the program shows the dialog and
 * again after a click on a printer box, so the ticks follow the link and not the user.
 */
#include "status_dialog.h"

#include "base/status_word.h"
#include "printer_link.h"
#include "uikit/ui_scale.h"
#include "uikit/window_kit.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

// The boxes of each column from top to bottom; an empty name marks the gap.
const char* const LeftColumn[] = {"Status05", "Status02", "Status01", "Status00", "Status14",
                                  "Status11", "Status10", "Status20", "Status22", "",
                                  "Status45", "Status44", "Status40", "Status50"};
// The last two boxes show link flags and have no row in StatusLayout, so the constructor captions
// them by itself.
const char* const RightColumn[] = {"Status25",       "Status23",       "Status21", "Status24",
                                   "Status03",       "Status15",       "",         "Status51",
                                   "Status55",       "Status54",       "Status53", "Status43",
                                   "Status_Timeout", "Status_Protocol"};
// Keyboard order.
const char* const TabOrder[] = {
    "Status05", "Status02", "Status01", "Status00", "Status14",       "Status11",       "Status10",
    "Status25", "Status23", "Status21", "Status24", "Status20",       "Status22",       "Status45",
    "Status44", "Status43", "Status40", "Status55", "Status54",       "Status53",       "Status51",
    "Status50", "Status03", "Status15", "OkBt",     "Status_Timeout", "Status_Protocol"};

constexpr int GapHeight = 12;

} // namespace

TStatusDlg::TStatusDlg(PrinterLink& link, QWidget* parent)
    : QDialog(parent, FixedDialogFlags()), link_(link) {
    setObjectName("StatusDlg");
    setWindowTitle("Fiscal printer Status bits");

    auto makeColumn = [this](const auto& names) {
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        for (const char* name : names) {
            if (!*name) {
                column->addSpacing(GapHeight);
                continue;
            }
            // The dialog is the direct parent from the start, which is what lets Box find these
            // boxes before the layouts are installed.
            auto* box = new QCheckBox(this);
            box->setObjectName(name);
            column->addWidget(box);
        }
        return column;
    };
    QVBoxLayout* left = makeColumn(LeftColumn);
    QVBoxLayout* right = makeColumn(RightColumn);

    OkBt = new QPushButton("Close", this);
    OkBt->setObjectName("OkBt");
    OkBt->setDefault(true);
    left->addSpacing(GapHeight);
    left->addWidget(OkBt, 0, Qt::AlignLeft);
    left->addStretch(1);
    right->addStretch(1);

    auto* columns = new QHBoxLayout(this);
    columns->setContentsMargins(Scaled(16), Scaled(12), Scaled(16), Scaled(12));
    columns->setSpacing(Scaled(24));
    columns->addLayout(left, 1);
    columns->addLayout(right, 1);

    for (const StatusBitInfo& bit : StatusLayout()) {
        if (!bit.boxName || !*bit.boxName)
            continue;
        QCheckBox* box = Box(bit.boxName);
        if (!box)
            continue;
        box->setText(bit.caption);
        // The pointer to the row stays valid because StatusLayout returns a static table.
        printerBoxes_.append({box, &bit});
        // The printer's bits are shown, not chosen: a click puts them all back.
        connect(box, &QCheckBox::clicked, this, &TStatusDlg::FormShow);
    }
    // Box is used unchecked here, so both names must stay in RightColumn.
    Status_Timeout = Box("Status_Timeout");
    Status_Timeout->setText("No printer response");
    Status_Protocol = Box("Status_Protocol");
    Status_Protocol->setText("Protocol error");

    connect(OkBt, &QPushButton::clicked, this, &TStatusDlg::OkBtClick);

    QWidget* previous = nullptr;
    for (const char* name : TabOrder) {
        QWidget* next = findChild<QWidget*>(name);
        if (previous && next)
            setTabOrder(previous, next);
        // A name that matches no widget breaks the chain: it is linked neither to the one before
        // nor to the one after.
        previous = next;
    }

    const QSize designed(Scaled(621), Scaled(425));
    // Measured once all captions are set, so that long texts or a large font widen the dialog
    // instead of being cut off.
    setFixedSize(designed.expandedTo(minimumSizeHint()));
    move(Scaled(290), Scaled(218));
}

QCheckBox* TStatusDlg::Box(const QString& name) const {
    return findChild<QCheckBox*>(name, Qt::FindDirectChildrenOnly);
}

void TStatusDlg::FormShow() {
    for (const PrinterBox& entry : printerBoxes_) {
        const quint8 byte = link_.StatusBytes[entry.bit->byteIndex];
        // With 0x88 in byte 2, the box for bit 3 is ticked (0x88 >> 3 is 17, which is odd) and the
        // one for bit 0 is not.
        entry.box->setChecked((byte >> entry.bit->bitIndex) & 1);
    }
    Status_Timeout->setChecked(link_.StatusFlags & NoResponseBit);
    Status_Protocol->setChecked(link_.StatusFlags & ProtocolErrorBit);
}

void TStatusDlg::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, such as a restore after minimising; the
    // ticks are left as they were then.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TStatusDlg::OkBtClick() {
    accept();
}
