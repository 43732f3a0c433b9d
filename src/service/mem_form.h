#pragma once

#include "dump_texts.h"

#include <QByteArray>
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>

class PrinterLink;
class Prompts;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class RunControl;

// The memory dump window: reads the fiscal or the code memory block by block, shows it as a
// hex dump with a character column, and saves the bytes read to a binary file.
class TMemForm : public QDialog {
    Q_OBJECT
public:
    TMemForm(PrinterLink& link, RunControl& run, Prompts& prompts, QWidget* parent = nullptr);

    // The menu entries "Read Fiscal Memory" and "Read Code Memory": Prepare, show modally,
    // Release. Refused with a beep while another action holds the printer.
    void Open(DumpSource source);
    // Caption, source and a zeroed buffer for one showing; false (after "Can't allocate
    // memory") when the buffer cannot be had.
    bool Prepare(DumpSource source);
    // Frees the buffer and the shown lines once the window has closed.
    void Release();

    void FormShow();
    void ReadBtClick();
    void CancelBtClick();
    void SaveBtClick();

    // One showing's dump: DumpBuffer holds the source's whole size, DumpLength the bytes read.
    DumpSource Source = DumpSource::FiscalMemory;
    QByteArray DumpBuffer;
    quint32 DumpLength = 0;
    bool DumpCancelRequested = false;

    QPlainTextEdit* FlashData = nullptr;
    QPushButton* ReadBt = nullptr;
    QPushButton* CancelBt = nullptr;
    QPushButton* SaveBt = nullptr;
    QProgressBar* PrgBar = nullptr;

    // True while a read runs.
    bool Reading() const { return reading_; }

public slots:
    // Closing the window while a read runs cancels the read.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Puts the lines read since the last time into FlashData.
    void ShowPendingLines();

    PrinterLink& link_;
    RunControl& run_;
    Prompts& prompts_;
    bool reading_ = false;
    // Lines waiting to be shown, and the progress to show with them: put into the view a few
    // times a second rather than block by block, and a moment after a block, while the link
    // waits for the next answer, so that the view's work does not hold up the line.
    QString pendingLines_;
    int pendingProgress_ = 0;
    QElapsedTimer sinceShown_;
    QTimer showTimer_;
};
