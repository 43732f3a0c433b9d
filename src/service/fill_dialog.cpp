#include "service/fill_dialog.h"

#include "base/operator_state.h"
#include "base/prompts.h"
#include "base/run_control.h"
#include "base/text_codec.h"
#include "link/printer_link.h"
#include "sales/sale_texts.h"
#include "service/fill_runs.h"
#include "uikit/accessible_values.h"
#include "uikit/control_labels.h"
#include "uikit/ui_scale.h"
#include "uikit/window_kit.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

#include <algorithm>

namespace {

// Places a control at its designed rectangle, grown to what its text needs.
void Place(QWidget* w, int x, int y, int width, int height) {
    const QSize size = QSize(Scaled(width), Scaled(height)).expandedTo(w->sizeHint());
    w->setGeometry(Scaled(x), Scaled(y), size.width(), size.height());
}

} // namespace

TFillFM::TFillFM(PrinterLink& link, RunControl& run, Prompts& prompts,
                 const OperatorState& operators, QWidget* parent)
    : QDialog(parent, FixedDialogFlags()), link_(link), run_(run), prompts_(prompts),
      operators_(operators) {
    setObjectName("FillFM");
    setWindowTitle(QStringLiteral("Fill Fiscal Memory"));

    CntBox = new QLineEdit(this);
    CntBox->setObjectName("CntBox");
    CntBox->setMaxLength(4);
    Label1 = MakeLabel("Label1", QStringLiteral("Count:"), CntBox, this);
    GoBt = new QPushButton(QStringLiteral("Go"), this);
    GoBt->setObjectName("GoBt");
    GoBt->setDefault(true);
    CancelBt = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBt->setObjectName("CancelBt");
    CancelBt->setAutoDefault(false);
    DoneLb = new QLabel(this);
    DoneLb->setObjectName("DoneLb");
    NameValueLabel(DoneLb, QStringLiteral("Cycles done"));
    DispBox = new QCheckBox(QStringLiteral("Show on display"), this);
    DispBox->setObjectName("DispBox");
    DispBox->setChecked(true);

    // The designed layout; the check box lies below the rest, so that the resets mode can cut
    // it off with the dialog's height.
    Place(Label1, 16, 22, 48, 17);
    Place(CntBox, 72, 18, 60, 24);
    Place(GoBt, 168, 14, 94, 32);
    Place(CancelBt, 168, 62, 94, 32);
    Place(DoneLb, 16, 70, 140, 17);
    Place(DispBox, 16, 135, 180, 17);
    // The count box is as wide as its four digits need, not as a line edit would like.
    CntBox->setFixedWidth(std::max(
        Scaled(60), CntBox->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + Scaled(12)));
    DoneLb->setMinimumWidth(DoneLb->fontMetrics().horizontalAdvance(QStringLiteral("Done: 9999")));
    Label1->move(Label1->x(), CntBox->geometry().center().y() - Label1->height() / 2);

    connect(GoBt, &QPushButton::clicked, this, &TFillFM::GoBtClick);
    connect(CancelBt, &QPushButton::clicked, this, &TFillFM::CancelBtClick);
    setTabOrder(CntBox, GoBt);
    setTabOrder(GoBt, CancelBt);
    setTabOrder(CancelBt, DispBox);

    const int width = std::max({Scaled(278), GoBt->geometry().right() + Scaled(16),
                                DispBox->geometry().right() + Scaled(16)});
    setFixedSize(width, DispBox->geometry().bottom() + 1 + Scaled(16));
}

void TFillFM::FormShow() {
    FillCancelRequested = false;
    CntBox->setText(QStringLiteral("1"));
    SetLabelValue(DoneLb, QString());
    // Resets: up to 10 pixels above the check box, which is cut off; closures: 16 below it.
    const bool resets = FillModeOf(windowTitle()) == FillMode::Resets;
    const int height =
        resets ? DispBox->y() - Scaled(10) : DispBox->geometry().bottom() + 1 + Scaled(16);
    // Out of sight is out of reach too: the keyboard does not walk to a hidden box.
    DispBox->setVisible(!resets);
    setFixedSize(width(), height);
}

void TFillFM::showEvent(QShowEvent* event) {
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TFillFM::GoBtClick() {
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    FillInputs inputs;
    inputs.mode = FillModeOf(windowTitle());
    // The closures' receipts and closures carry DefaultPassword as one field.
    if (const QString fault = operators_.DefaultPasswordFault(ReceiptPasswordUse());
        inputs.mode == FillMode::Closures && !fault.isEmpty()) {
        prompts_.Error(fault + QStringLiteral(". Nothing was sent."));
        return;
    }
    running_ = true;
    inputs.countText = ToCp1251(CntBox->text());
    inputs.defaultPassword = operators_.DefaultPassword;
    inputs.showOnDisplay = [this] { return DispBox->isChecked(); };
    inputs.calendar = calendar_;
    inputs.random = random_;
    inputs.cyclesRunning = [this](bool on) {
        CancelBt->setEnabled(on);
        // A close asked for before the cycles started still stops them.
        if (on && closePending_)
            FillCancelRequested = true;
    };
    RunFill(link_, inputs, FillCancelRequested, [this](qint32 done) {
        SetLabelValue(DoneLb, QStringLiteral("Done: %1").arg(done));
        QCoreApplication::processEvents();
    });
    running_ = false;
    if (closePending_) {
        closePending_ = false;
        QDialog::done(QDialog::Rejected);
    }
}

void TFillFM::CancelBtClick() {
    FillCancelRequested = true;
    // A silent printer would hold the command in flight for its attempts: its wait ends now.
    link_.EndWait();
}

bool TFillFM::DeferClose() {
    if (!running_)
        return false;
    FillCancelRequested = true;
    link_.EndWait();
    closePending_ = true;
    return true;
}

void TFillFM::done(int result) {
    if (!DeferClose())
        QDialog::done(result);
}

void TFillFM::closeEvent(QCloseEvent* event) {
    if (DeferClose()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}
