/*
 * Lets the user send one printer command by number and read back its answer. A click on Execute
 * takes the two input boxes, checks the number and the data length, runs the command through the
 * shared link and then shows the answer and status bytes that the link holds afterwards. The run
 * guard from the context covers the whole exchange. The Status button follows the last outcome: it
 * is off when the dialog opens and on after an exchange in which the link did not fail.
 */
#include "command_console.h"

#include "base/command_codes.h"
#include "base/data_text.h"
#include "base/frame_codec.h"
#include "base/prompts.h"
#include "console_texts.h"
#include "uikit/accessible_values.h"
#include "uikit/control_labels.h"

#include "base/readings.h"
#include "base/run_control.h"
#include "base/text_codec.h"
#include "link/printer_link.h"
#include "link/status_dialog.h"
#include "uikit/ui_scale.h"
#include "uikit/window_kit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace {

QLineEdit* MakeBox(const char* name, QWidget* parent) {
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

} // namespace

TCommandFrm::TCommandFrm(AppContext& context, AppWindows& windows, QWidget* parent)
    : QDialog(parent, FixedDialogFlags()), context_(context), windows_(windows) {
    setObjectName("CommandFrm");
    setWindowTitle("Execute a command");

    CmdBox = MakeBox("CmdBox", this);
    CmdBox->setFixedWidth(CmdBox->fontMetrics().horizontalAdvance(QStringLiteral("00000000")));
    DataBox = MakeBox("DataBox", this);
    AnswerBox = MakeBox("AnswerBox", this);
    StatusTxt = new QLabel(this);
    StatusTxt->setObjectName("StatusTxt");
    StatusTxt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Must follow setTextInteractionFlags(), which sets a click focus policy of its own for
    // selectable text.
    StatusTxt->setFocusPolicy(Qt::NoFocus);
    // The sample has the shape FormatStatusPairs() produces, six pairs with a space after each, so
    // a full set of bytes fits without moving the buttons.
    StatusTxt->setMinimumWidth(
        StatusTxt->fontMetrics().horizontalAdvance(QStringLiteral("00 00 00 00 00 00 ")));
    Label1 = MakeLabel("Label1", QStringLiteral("Command:"), CmdBox, this);
    Label2 = MakeLabel("Label2", QStringLiteral("Data:"), DataBox, this);
    Label3 = MakeLabel("Label3", QStringLiteral("Answer:"), AnswerBox, this);
    Label4 = MakeLabel("Label4", QStringLiteral("Status:"), StatusTxt, this);
    // Not "Status", the name of the button beside it.
    NameValueLabel(StatusTxt, QStringLiteral("Status bytes"));

    ExecuteBt = new QPushButton(QStringLiteral("Execute"), this);
    ExecuteBt->setObjectName("ExecuteBt");
    // As the default button, Execute also runs on Enter in a text box.
    ExecuteBt->setDefault(true);
    StatusBt = new QPushButton(QStringLiteral("Status"), this);
    StatusBt->setObjectName("StatusBt");
    connect(ExecuteBt, &QPushButton::clicked, this, &TCommandFrm::ExecuteBtClick);
    connect(StatusBt, &QPushButton::clicked, this, &TCommandFrm::StatusBtClick);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(Scaled(12), Scaled(10), Scaled(12), Scaled(10));
    grid->setHorizontalSpacing(Scaled(8));
    grid->setVerticalSpacing(Scaled(8));
    grid->addWidget(Label1, 0, 0);
    grid->addWidget(CmdBox, 0, 1);
    grid->addWidget(Label2, 0, 2, Qt::AlignRight);
    grid->addWidget(DataBox, 0, 3);
    grid->addWidget(Label3, 1, 0);
    grid->addWidget(AnswerBox, 1, 1, 1, 3);
    grid->addWidget(Label4, 2, 0);
    auto* lastRow = new QHBoxLayout;
    lastRow->setSpacing(Scaled(8));
    lastRow->addWidget(StatusTxt, 1);
    lastRow->addWidget(ExecuteBt);
    lastRow->addWidget(StatusBt);
    grid->addLayout(lastRow, 2, 1, 1, 3);
    grid->setColumnStretch(3, 1);

    setTabOrder(CmdBox, DataBox);
    setTabOrder(DataBox, AnswerBox);
    setTabOrder(AnswerBox, ExecuteBt);
    setTabOrder(ExecuteBt, StatusBt);

    // The designed size is a lower bound: where the fonts make the layout need more, the larger
    // width or height wins.
    setFixedSize(QSize(Scaled(539), Scaled(144)).expandedTo(minimumSizeHint()));
    move(Scaled(351), Scaled(241));
}

void TCommandFrm::FormShow() {
    StatusBt->setEnabled(false);
}

void TCommandFrm::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, for example a restore after minimising, and
    // must not switch Status off again.
    if (!event->spontaneous())
        FormShow();
    QDialog::showEvent(event);
}

void TCommandFrm::ExecuteBtClick() {
    // Held until the method returns, so reading the input, the exchange and showing the result
    // count as one action.
    ActionGuard guard(context_.run, context_.prompts);
    if (!guard)
        return;
    const qint32 number = ReadInteger(ToCp1251(CmdBox->text()));
    if (!Cmd::InRange(number)) {
        context_.prompts.Error(QStringLiteral("Command number out of range"));
        return;
    }
    // The typed data ends at its first zero byte. The cut comes before the escapes are translated,
    // so it concerns only the text as typed.
    QByteArray typed = ToCp1251(DataBox->text());
    if (const qsizetype end = typed.indexOf('\0'); end >= 0)
        typed.truncate(end);
    // The two limits below measure different texts: the typed bytes before the escapes and the
    // bytes that go into the frame after them. So 256 typed bytes are refused even if their
    // escapes would shrink to a few.
    const QByteArray data = TranslateEscapes(typed);
    // A longer text would not fit the working buffer or one request frame.
    if (typed.size() > MaxTypedDataLength || data.size() > Frame::MaxRequestData) {
        context_.prompts.Error(QStringLiteral("Data text too long"));
        return;
    }

    // The old result goes only after the input has passed its checks, so a refused number or text
    // leaves it on screen. Execute stays off during the exchange, which can process events and
    // would otherwise take a second click.
    AnswerBox->clear();
    ExecuteBt->setEnabled(false);
    StatusBt->setEnabled(false);
    SetLabelValue(StatusTxt, QString());

    PrinterLink& link = context_.link;
    {
        // The braces confine the quiet state to this one command; it ends before the results are
        // read.
        QuietScope quiet(link);
        link.ExecuteCommand(number, data);
    }

    // The cut is made on a copy: the box shows the part before the first zero byte, and the link
    // keeps the full answer.
    QByteArray answer = link.AnswerData;
    if (const qsizetype end = answer.indexOf('\0'); end >= 0)
        answer.truncate(end);
    AnswerBox->setText(FromCp1251(answer));
    SetLabelValue(StatusTxt, FormatStatusPairs(link.StatusBytes));
    // Execute comes back whatever the outcome, so a failed command can be repeated at once. Status
    // needs an exchange that reached its end without a link failure.
    ExecuteBt->setEnabled(true);
    StatusBt->setEnabled(!link.Outcome().LinkFailed());
}

void TCommandFrm::StatusBtClick() {
    if (windows_.StatusDlg)
        windows_.StatusDlg->exec();
}
