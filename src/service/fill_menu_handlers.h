#pragma once

class PrinterLink;
class Prompts;
class RunControl;
class TFillFM;

// The Service menu entries "Make Resets" and "Make Closures": each sets the fill dialog's
// caption, which chooses its cycle, and shows it modally.
class FillMenuHandlers {
public:
    FillMenuHandlers(PrinterLink& link, RunControl& run, Prompts& prompts);

    void ResetsMClick(TFillFM& fill);
    // Only on a printer that reports itself fiscalised.
    void ClosuresMClick(TFillFM& fill);

private:
    PrinterLink& link_;
    RunControl& run_;
    Prompts& prompts_;
};
