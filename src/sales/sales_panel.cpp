/*
 * Carries a sale through on the printer: opens a receipt when none is open, sells the selected
 * article, takes the payment and closes the receipt. The handlers that send commands first take an
 * ActionGuard; Sell takes none itself, because both of its callers already hold one. Commands run
 * one after another over link_, and each step judges the outcome and AnswerData of the latest
 * command, so these must be read before the next one is sent. The price preview works from the
 * table and the quantity box alone and sends nothing.
 */
#include "sales_panel.h"

#include "sale_texts.h"

#include "articles/art_table_model.h"
#include "base/command_codes.h"
#include "base/operator_state.h"
#include "base/prompts.h"
#include "base/readings.h"
#include "base/run_control.h"
#include "base/status_word.h"
#include "base/text_codec.h"
#include "link/printer_link.h"
#include "uikit/accessible_values.h"
#include "uikit/control_labels.h"
#include "uikit/ui_scale.h"
#include "uikit/window_kit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <algorithm>

const QString SalesPanel::UnreadableAnswerText =
    QStringLiteral("The printer's answer does not hold the receipt amounts.");

namespace {

// An amount shown as a bold value, 15 pixels high as designed.
QLabel* MakeAmount(const char* name, QWidget* parent) {
    auto* value = new QLabel(QStringLiteral("0.00"), parent);
    value->setObjectName(name);
    QFont font = parent->font();
    font.setPixelSize(Scaled(15));
    font.setBold(true);
    value->setFont(font);
    // Room for the widest expected amount, so the layout does not shift as the figures change.
    value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("-000000.00")));
    value->setAccessibleDescription(value->text());
    return value;
}

} // namespace

SalesPanel::SalesPanel(PrinterLink& link, ArtTableModel& table, RunControl& run,
                       OperatorState& operators, Prompts& prompts, QWidget* parent)
    : QFrame(parent), link_(link), table_(table), run_(run), operators_(operators),
      prompts_(prompts) {
    setObjectName("Panel2");
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setMinimumHeight(Scaled(71));
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(Scaled(8), 3, Scaled(8), 3);
    grid->setHorizontalSpacing(Scaled(8));
    grid->setVerticalSpacing(2);

    QuantityFld = new QLineEdit(QStringLiteral("1"), this);
    QuantityFld->setObjectName("QuantityFld");
    QuantityLbl = MakeLabel("QuantityLbl", QStringLiteral("Quantity:"), QuantityFld, this);
    SelBt = MakeButton("SelBt", QStringLiteral("Sell"), this);
    ArtCnt = new QLabel(this);
    ArtCnt->setObjectName("ArtCnt");
    ArtCnt->setAlignment(Qt::AlignCenter);
    NameValueLabel(ArtCnt, QStringLiteral("Articles"));
    SumFld = new QLineEdit(this);
    SumFld->setObjectName("SumFld");
    SumLbl = MakeLabel("SumLbl", QStringLiteral("Sum:"), SumFld, this);
    PayMode = new QComboBox(this);
    PayMode->setObjectName("PayMode");
    PayMode->setEditable(false);
    PayMode->addItems({"Cash", "Card", "Cheque", "Credit"});
    PayMode->setAccessibleName(QStringLiteral("Payment kind"));
    PayBt = MakeButton("PayBt", QStringLiteral("Payment"), this);

    PriceFld = MakeAmount("PriceFld", this);
    PriceLbl = MakeLabel("PriceLbl", QStringLiteral("Price:"), PriceFld, this);
    StornoType = new QCheckBox(QStringLiteral("Storno receipt"), this);
    StornoType->setObjectName("StornoType");
    TotalFld = MakeAmount("TotalFld", this);
    TotalLbl = MakeLabel("TotalLbl", QStringLiteral("Total:"), TotalFld, this);
    RestoFld = MakeAmount("RestoFld", this);
    RestoLbl = MakeLabel("RestoLbl", QStringLiteral("Resto:"), RestoFld, this);

    const int fieldWidth =
        QuantityFld->fontMetrics().horizontalAdvance(QStringLiteral("000000.000"));
    QuantityFld->setFixedWidth(fieldWidth);
    SumFld->setFixedWidth(fieldWidth);

    grid->addWidget(QuantityLbl, 0, 0);
    grid->addWidget(QuantityFld, 0, 1);
    grid->addWidget(SelBt, 0, 2);
    grid->addWidget(ArtCnt, 0, 3);
    grid->addWidget(SumLbl, 0, 4);
    grid->addWidget(SumFld, 0, 5);
    grid->addWidget(PayMode, 0, 6);
    grid->addWidget(PayBt, 0, 7);

    grid->addWidget(PriceLbl, 1, 0);
    grid->addWidget(PriceFld, 1, 1);
    grid->addWidget(StornoType, 1, 2, 1, 2);
    grid->addWidget(TotalLbl, 1, 4);
    grid->addWidget(TotalFld, 1, 5);
    grid->addWidget(RestoLbl, 1, 6, Qt::AlignRight);
    grid->addWidget(RestoFld, 1, 7);
    grid->setColumnStretch(3, 1);

    connect(SelBt, &QPushButton::clicked, this, &SalesPanel::SelBtClick);
    connect(PayBt, &QPushButton::clicked, this, &SalesPanel::PayBtClick);
    // Every change of the text, typed or set by Sell one unit.
    connect(QuantityFld, &QLineEdit::textChanged, this, &SalesPanel::QuantityFldChange);
    // A line edit has no double-click signal, so the double-click is caught in eventFilter.
    SumFld->installEventFilter(this);
}

void SalesPanel::Attach(QTableView* artTable, QPushButton* refreshBt, QPushButton* cancelBt) {
    if (artTable) {
        // A table view receives its mouse events on the viewport; a filter on the view itself
        // would miss the clicks.
        gridViewport_ = artTable->viewport();
        gridViewport_->installEventFilter(this);
    }
    if (refreshBt)
        connect(refreshBt, &QPushButton::clicked, this, &SalesPanel::RefreshBtClick);
    if (cancelBt)
        connect(cancelBt, &QPushButton::clicked, this, &SalesPanel::CancelBtClick);
}

void SalesPanel::FormShow() {
    PayMode->setCurrentIndex(0);
    ShowAmount(TotalFld, FormatFixed(0.0, 0, 2));
}

bool SalesPanel::eventFilter(QObject* watched, QEvent* event) {
    const bool onGrid = gridViewport_ && watched == gridViewport_;
    if (onGrid && event->type() == QEvent::MouseButtonPress) {
        // The grid selects the clicked row first; the preview then shows that row's price.
        QTimer::singleShot(0, this, &SalesPanel::ArtTableMouseDown);
    } else if (event->type() == QEvent::MouseButtonDblClick &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (onGrid) {
            // The press that began the double-click has already selected the row, so Sell finds
            // its PLU. The event still goes on to the grid afterwards.
            ArtTableDblClick();
        } else if (watched == SumFld) {
            // The amount due replaces the text: no word of it is selected afterwards.
            SumFldDblClick();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Sends one command and tells whether it failed. Callers chain it with || or return at once, so
// nothing more is sent after a failure.
bool SalesPanel::Fails(int code, const QByteArray& data) {
    link_.ExecuteCommand(code, data);
    return link_.Outcome().Failed();
}

bool SalesPanel::StatusCheck(bool& open) {
    // The status is asked for twice and the bit is taken from the second outcome. If either fails,
    // the result is false and open is not written, which keeps "unknown" apart from "no receipt
    // open".
    if (Fails(Cmd::Status, {}) || Fails(Cmd::Status, {}))
        return false;
    open = link_.Outcome().Has(StatusBit::FiscalReceiptOpen);
    return true;
}

bool SalesPanel::ReceiptOpen() {
    bool open = false;
    // A failed check and a closed receipt both give false, which suits callers that simply stop.
    // Sell uses StatusCheck instead, because it must not open a receipt after a failed check.
    return StatusCheck(open) && open;
}

void SalesPanel::ShowAmount(QLabel* field, const QByteArray& text) {
    const QString shown = QString::fromLatin1(text);
    field->setText(shown);
    // AmountText pads with blanks, as in " 7.50"; the accessible description goes without them.
    field->setAccessibleDescription(shown.trimmed());
}

void SalesPanel::SelBtClick() {
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    Sell();
}

void SalesPanel::Sell() {
    // The PLU and the quantity are taken before the first command, so later changes in the window
    // do not alter this sale. A PLU of 0 or less means there is no article to sell.
    const qint32 plu = table_.SelectedPlu();
    if (plu <= 0)
        return;
    const float quantity = float(ReadDecimal(ToCp1251(QuantityFld->text())));
    bool open = false;
    if (!StatusCheck(open))
        return;
    // With a receipt already open the sale joins it, and neither the password nor the storno box
    // plays a part.
    if (!open) {
        // The password goes into the opening text as one field: one that would change the
        // fields is refused before the receipt is opened.
        if (const QString fault = operators_.OperatorPasswordFault(ReceiptPasswordUse());
            !fault.isEmpty()) {
            prompts_.Error(fault + QStringLiteral(". No receipt was opened."));
            return;
        }
        const QByteArray opening =
            OpeningText(operators_.OperatorNumber, operators_.OperatorPassword);
        if (Fails(StornoType->isChecked() ? Cmd::OpenStorno : Cmd::OpenReceipt, opening))
            return;
        // Cleared only after the opening succeeded; a failed one keeps the tick for the next try.
        StornoType->setChecked(false);
    }
    // The change shown from an earlier payment no longer applies once a new sale starts.
    ShowAmount(RestoFld, "0.00");
    if (Fails(Cmd::Sale, SaleText(plu, quantity)))
        return;
    // The total comes from the printer rather than from a sum kept here. The sale has gone through
    // by now, so a failure from here on only leaves the old total on show.
    if (Fails(Cmd::TransactionState, {}))
        return;
    double amount = 0;
    if (!ReadReceiptAmount(link_.AnswerData, amount)) {
        prompts_.Error(UnreadableAnswerText);
        return;
    }
    ShowAmount(TotalFld, AmountText(amount, 5));
}

void SalesPanel::ArtTableDblClick() {
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    // Sell reads the quantity from the box, so the box holds "1" for the length of the call. With
    // "2.5" typed, one unit is sold and "2.5" returns; both changes also refresh the price
    // preview.
    const QString remembered = QuantityFld->text();
    QuantityFld->setText(QStringLiteral("1"));
    Sell();
    QuantityFld->setText(remembered);
}

void SalesPanel::PayBtClick() {
    ActionGuard guard(run_, prompts_);
    // The guard is tested first, so no status command goes out when it is refused.
    if (!guard || !ReceiptOpen())
        return;
    // An empty or unreadable sum still yields a text, paying 0.00; the text is empty only when no
    // listed payment kind is selected.
    const QByteArray text = PaymentText(PayMode->currentIndex(), ToCp1251(SumFld->text()));
    if (text.isEmpty())
        return;
    {
        // A refusal is read from the answer; the status dialog stays away.
        QuietScope quiet(link_);
        // The quiet scope covers this command alone; closing the receipt below runs outside it.
        link_.ExecuteCommand(Cmd::Payment, text);
    }
    // Without an answer (no response, a garbled frame) there is nothing to judge: what
    // AnswerData holds then is not the printer's answer to this payment.
    if (link_.Outcome().LinkFailed())
        return;
    const PaymentAnswer answer = ReadPaymentAnswer(link_.AnswerData);
    if (answer.kind == PaymentAnswer::Unreadable) {
        prompts_.Error(UnreadableAnswerText);
        return;
    }
    // With an amount still due or a refusal the receipt stays open and the shown amounts stay as
    // they were, ready for another payment.
    if (!answer.Complete())
        return;
    ShowAmount(RestoFld, answer.kind == PaymentAnswer::Change ? AmountText(double(answer.number), 4)
                                                              : QByteArray("0.00"));
    // The total is reset only after the receipt has closed; if closing fails, the total and the
    // storno tick remain while the change is already shown.
    if (Fails(Cmd::CloseReceipt, {}))
        return;
    StornoType->setChecked(false);
    ShowAmount(TotalFld, "0.00");
}

void SalesPanel::PricePreview() {
    // Without a selected article the last preview stays.
    if (table_.SelectedPlu() <= 0)
        return;
    // Both factors are single precision, as LinePriceText expects: 3 times 2.50 shows 7.50.
    const float unitPrice = float(table_.SelectedPrice());
    const float quantity = float(ReadDecimal(ToCp1251(QuantityFld->text())));
    ShowAmount(PriceFld, LinePriceText(quantity, unitPrice));
}

void SalesPanel::QuantityFldChange() {
    PricePreview();
}

void SalesPanel::ArtTableMouseDown() {
    PricePreview();
}

void SalesPanel::SumFldDblClick() {
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    if (Fails(Cmd::Status, {}))
        return;
    if (Fails(Cmd::TransactionState, "T"))
        return;
    // The bit is read from the outcome of the amounts query, the latest command, so no further
    // command replaces AnswerData before it is read below. With no receipt open the sum box keeps
    // its text.
    if (!link_.Outcome().Has(StatusBit::FiscalReceiptOpen))
        return;
    qint64 amount = 0, tendered = 0;
    if (!ReadTenderState(link_.AnswerData, amount, tendered)) {
        prompts_.Error(UnreadableAnswerText);
        return;
    }
    // Amount 1250 with 1000 tendered leaves 250, shown as " 2.50"; an overpaid receipt gives 0,
    // not a negative sum. PaymentText trims the leading blank when the sum is paid.
    const qint64 due = std::max<qint64>(amount - tendered, 0);
    SumFld->setText(QString::fromLatin1(AmountText(double(due), 5)));
}

void SalesPanel::RefreshBtClick() {
    ActionGuard guard(run_, prompts_);
    if (!guard || !ReceiptOpen())
        return;
    if (Fails(Cmd::TransactionState, "T"))
        return;
    qint64 amount = 0, tendered = 0;
    if (!ReadTenderState(link_.AnswerData, amount, tendered)) {
        prompts_.Error(UnreadableAnswerText);
        return;
    }
    // Amount 1250 with 1000 tendered shows total 12.50 and resto 0.00; amount 1000 with 1250
    // tendered shows resto 2.50 and total 0.00. When both are equal the full amount stays in the
    // total.
    if (amount - tendered >= 0) {
        ShowAmount(TotalFld, AmountText(double(amount), 4));
        ShowAmount(RestoFld, "0.00");
    } else {
        ShowAmount(RestoFld, AmountText(double(tendered - amount), 4));
        ShowAmount(TotalFld, "0.00");
    }
}

void SalesPanel::CancelBtClick() {
    // No ActionGuard is taken here, so the request reaches the run control even while another
    // action holds one.
    run_.Cancel();
}
