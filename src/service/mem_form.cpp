/*
 * Runs a modal window that reads one of the printer's memories into a buffer, shows it as dump
 * lines while it arrives and saves it to a file. Open calls Prepare, exec and Release in that
 * order, so the buffer lasts for one showing. ReadBtClick hands the buffer to RunDump with
 * callbacks that queue text and progress, and showTimer_ brings these to the screen through
 * ShowPendingLines. Cancelling or closing raises DumpCancelRequested and ends the link's wait; the
 * read then finishes by RunDump returning to ReadBtClick.
 */
#include "mem_form.h"

#include "dump_run.h"

#include "base/prompts.h"
#include "base/run_control.h"
#include "base/whole_file.h"
#include "link/printer_link.h"
#include "uikit/ui_scale.h"
#include "uikit/window_kit.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

#include <new>

namespace {

// "Courier New" where it is installed, else the system's fixed-pitch font.
QFont DumpFont() {
    QFont font = QFontDatabase::families().contains(QStringLiteral("Courier New"))
                     ? QFont(QStringLiteral("Courier New"))
                     : QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    // Hex digits, Latin and Cyrillic need no shaping: drawn without it, the view repaints
    // faster while a read goes on.
    font.setStyleStrategy(QFont::PreferNoShaping);
    font.setPixelSize(Scaled(15));
    return font;
}

// The least time between two refreshes during a read. Blocks that arrive sooner only add to the
// queued text, so the view is not laid out anew for each one.
constexpr qint64 ShowLinesEveryMs = 100;
// Long enough for the next request to be on its way (18 bytes take 1.6 ms at 115200 bit/s).
constexpr int ShowLinesAfterBlockMs = 2;

FileDialogRequest SaveDlg() {
    return {QStringLiteral("SaveDlg"), QStringLiteral("Save Fiscal Printer Data"),
            QStringLiteral("Binary files (*.bin);;All files (*)"), QStringLiteral("BIN"),
            QStringLiteral(".")};
}

} // namespace

// CustomizeWindowHint drops the default title bar buttons, so the wanted ones are named one by
// one.
TMemForm::TMemForm(PrinterLink& link, RunControl& run, Prompts& prompts, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint |
                          Qt::WindowCloseButtonHint),
      link_(link), run_(run), prompts_(prompts) {
    setObjectName("MemForm");
    setWindowTitle(QStringLiteral("Read Flash"));

    FlashData = new QPlainTextEdit(this);
    FlashData->setObjectName("FlashData");
    FlashData->setReadOnly(true);
    FlashData->setLineWrapMode(QPlainTextEdit::NoWrap);
    FlashData->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FlashData->setFont(DumpFont());
    FlashData->setAccessibleName(QStringLiteral("Memory dump"));

    ReadBt = MakeButton("ReadBt", QStringLiteral("Read"), this);
    CancelBt = MakeButton("CancelBt", QStringLiteral("Cancel"), this);
    SaveBt = MakeButton("SaveBt", QStringLiteral("Save"), this);
    SaveBt->setEnabled(false);
    PrgBar = new QProgressBar(this);
    PrgBar->setObjectName("PrgBar");
    // The progress value is block / progressDivisor, which has to stay within 0 to 255:
    // QProgressBar ignores a value outside its range.
    PrgBar->setRange(0, 255);
    PrgBar->setValue(0);
    PrgBar->setTextVisible(false);
    PrgBar->setAccessibleName(QStringLiteral("Progress"));

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(Scaled(8));
    buttons->addWidget(ReadBt);
    buttons->addWidget(CancelBt);
    buttons->addWidget(SaveBt);
    buttons->addSpacing(Scaled(8));
    buttons->addWidget(PrgBar, 1);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Scaled(8), Scaled(8), Scaled(8), Scaled(8));
    column->setSpacing(Scaled(8));
    column->addWidget(FlashData, 1);
    column->addLayout(buttons);

    connect(ReadBt, &QPushButton::clicked, this, &TMemForm::ReadBtClick);
    connect(CancelBt, &QPushButton::clicked, this, &TMemForm::CancelBtClick);
    connect(SaveBt, &QPushButton::clicked, this, &TMemForm::SaveBtClick);
    showTimer_.setSingleShot(true);
    showTimer_.setTimerType(Qt::PreciseTimer);
    showTimer_.setInterval(ShowLinesAfterBlockMs);
    connect(&showTimer_, &QTimer::timeout, this, &TMemForm::ShowPendingLines);

    setMinimumSize(Scaled(192), Scaled(256));
    // Wide enough for a whole dump line, high enough for a good part of a screen.
    const QFontMetrics metrics(FlashData->font());
    // The font is meant to be fixed-pitch, so a run of zeros measures a dump line of any content,
    // here with two characters to spare.
    const int textWidth = metrics.horizontalAdvance(QString(DumpLineLength + 2, QLatin1Char('0')));
    const int width = textWidth + FlashData->verticalScrollBar()->sizeHint().width() +
                      2 * FlashData->frameWidth() + 2 * Scaled(8) + 8;
    resize(width, metrics.lineSpacing() * 32 + Scaled(80));
}

// A close during a read does not free the buffer under RunDump: exec cannot return before the
// button handler running inside it has, so Release comes after the read has ended.
void TMemForm::Open(DumpSource source) {
    if (run_.Busy()) {
        prompts_.Beep();
        return;
    }
    if (!Prepare(source))
        return;
    exec();
    Release();
}

// Sets up a zero-filled buffer of the source's full size. When memory runs out the buffer is left
// empty and the window is not shown.
bool TMemForm::Prepare(DumpSource source) {
    const DumpSourceInfo& info = DumpInfo(source);
    setWindowTitle(QString::fromLatin1(info.caption));
    Source = source;
    DumpLength = 0;
    try {
        DumpBuffer = QByteArray(info.size, '\0');
    } catch (const std::bad_alloc&) {
        DumpBuffer = QByteArray();
        prompts_.Error(QStringLiteral("Can't allocate memory"));
        return false;
    }
    return true;
}

void TMemForm::Release() {
    DumpBuffer = QByteArray();
    DumpLength = 0;
    FlashData->clear();
}

void TMemForm::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored. Resetting the form then would wipe a dump the user is looking at.
    if (!event->spontaneous()) {
        FormShow();
        if (const QScreen* screen = this->screen()) {
            const QRect desk = screen->availableGeometry();
            move(desk.center() - QPoint(frameGeometry().width() / 2, frameGeometry().height() / 2));
        }
    }
    QDialog::showEvent(event);
}

void TMemForm::FormShow() {
    SaveBt->setEnabled(false);
    CancelBt->setEnabled(false);
    ReadBt->setEnabled(true);
    FlashData->clear();
}

void TMemForm::ReadBtClick() {
    ActionGuard guard(run_, prompts_);
    if (!guard)
        return;
    const DumpSourceInfo& info = DumpInfo(Source);
    // RunDump and the stored step work on offsets into this buffer, so a read starts only when it
    // has exactly the source's size.
    if (DumpBuffer.size() != info.size)
        return;

    PrgBar->setValue(0);
    FlashData->clear();
    SaveBt->setEnabled(false);
    CancelBt->setEnabled(false);
    ReadBt->setEnabled(false);

    DumpRunSteps steps;
    // Cleared before the status check: a window closed during it stops the read as well.
    DumpCancelRequested = false;
    // Cancel becomes available only here, once RunDump reports the start; until then closing the
    // window is the way to stop.
    steps.started = [this] {
        FlashData->clear();
        CancelBt->setEnabled(true);
    };
    // Turns a stored block into four dump lines. The answer holds two hex characters a byte, so
    // line j begins at j * 2 * DumpLineBytes in the text but at j * DumpLineBytes in the buffer:
    // for j = 2, four line lengths against two. The addresses run on without gaps only while
    // DumpBlockSize is four times DumpLineBytes.
    steps.stored = [this, &info](int block, const QByteArray& answer) {
        const auto* bytes = reinterpret_cast<const quint8*>(DumpBuffer.constData()) +
                            qsizetype(block) * DumpBlockSize;
        const quint32 address = quint32(block) * DumpBlockSize;
        for (int j = 0; j < 4; ++j) {
            // Line breaks go between lines only, since appendPlainText starts a new paragraph by
            // itself.
            if (!pendingLines_.isEmpty())
                pendingLines_ += QLatin1Char('\n');
            pendingLines_ += FormatDumpLine(address + quint32(j * DumpLineBytes),
                                            answer.constData() + j * 2 * DumpLineBytes,
                                            bytes + j * DumpLineBytes);
        }
        pendingProgress_ = block / info.progressDivisor;
        // A timer already running is left alone: starting it again would restart its delay, and
        // fast blocks could put off the refresh again and again.
        if (sinceShown_.hasExpired(ShowLinesEveryMs) && !showTimer_.isActive())
            showTimer_.start();
    };
    RunObserver observer;
    observer.cancel = &DumpCancelRequested;

    reading_ = true;
    pendingLines_.clear();
    pendingProgress_ = 0;
    sinceShown_.start();
    const DumpRunResult result = RunDump(link_, Source, DumpBuffer, DumpLength, observer, steps);
    // Blocks stored since the last refresh are still queued, so they are shown here instead of
    // waiting for the timer.
    showTimer_.stop();
    ShowPendingLines();
    reading_ = false;
    // A failed status check leaves all three buttons off until the window is shown again.
    if (result.end == DumpEnd::StatusFailed)
        return;
    // Reached after a cancelled or broken read too: what was read up to then can be saved.
    SaveBt->setEnabled(true);
    CancelBt->setEnabled(false);
    ReadBt->setEnabled(true);
    // The link has reported its own failures; an answer that is not hex has not been.
    if (result.end == DumpEnd::BadAnswer)
        prompts_.ErrorWithDetail(DumpStopText(result),
                                 QStringLiteral("The blocks before it are kept and can be saved."));
}

// Called by the timer during a read and once directly at its end. With nothing queued the append
// is skipped, as it would add an empty line.
void TMemForm::ShowPendingLines() {
    if (!pendingLines_.isEmpty())
        FlashData->appendPlainText(pendingLines_);
    pendingLines_.clear();
    PrgBar->setValue(pendingProgress_);
    sinceShown_.restart();
}

void TMemForm::CancelBtClick() {
    // The flag goes up before the wait is ended, so it is already set when RunDump gets control
    // back.
    DumpCancelRequested = true;
    // A silent printer would hold the block in flight for its attempts: its wait ends now.
    link_.EndWait();
}

// Tests reading_ and not the Cancel button, so a close during the status check, while that button
// is still off, stops the read too. The window closes at once, and ReadBtClick finishes behind it.
void TMemForm::reject() {
    if (reading_) {
        DumpCancelRequested = true;
        link_.EndWait();
    }
    QDialog::reject();
}

void TMemForm::SaveBtClick() {
    const QString name = prompts_.SaveFileName(SaveDlg());
    if (name.isEmpty())
        return;
    if (QFileInfo::exists(name) &&
        !prompts_.AskYesNo(QStringLiteral("Warning"), QStringLiteral("File exists. Overwrite?")))
        return;
    WholeFileError error;
    // Only the first DumpLength bytes are written; what lies beyond them in the buffer is not part
    // of this read. DumpLength must not exceed the buffer's size, which first() requires.
    if (WriteWholeFile(name, QByteArrayView(DumpBuffer).first(qsizetype(DumpLength)), &error))
        return;
    // The stage picks the message: a failure to open names just the reason, a later one adds that
    // the existing file was not changed.
    const bool opened = error.stage != WholeFileError::Open;
    prompts_.ErrorWithDetail(
        opened ? QStringLiteral("Can't write output file")
               : QStringLiteral("Can't open output file"),
        QStringLiteral("%1: %2.%3")
            .arg(QDir::toNativeSeparators(name), error.reason,
                 opened ? QStringLiteral(" The file was left as it was.") : QString()));
}
