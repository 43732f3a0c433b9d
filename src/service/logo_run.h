#pragma once

#include "logo_rows.h"

#include "base/run_control.h"

#include <QVector>

class PrinterLink;

// How a logo upload ended.
struct LogoUploadResult {
    bool completed = false;  // all 96 rows went and "L1" was sent
    bool switchedOn = false; // the printer accepted "L1"
    bool cancelled = false;  // the cancel flag stopped it between rows
    int rowsSent = 0;        // rows sent and taken: the progress bar's position
    int failedRow = -1;      // the logo row the printer or the line failed, -1 when none
};

// Uploads a logo: the blank rows 0 … 95−h, then the picture rows with the password, each with
// command 115 and a 2 ms pause after it, then "L1". The first row that fails in any way (the
// line, or the printer refusing it: a refused password refuses every picture row) ends the
// upload there, with no further row and no "L1": logo printing is never switched on for a logo
// the printer did not take whole. Progress reports the rows sent so far (0 … 96).
LogoUploadResult UploadLogo(PrinterLink& link, const LogoRows& rows, const QByteArray& password,
                            const RunObserver& observer);

// For the user, when an upload did not complete: where it stopped, that the printer now holds
// a partly new logo when rows went before, and that logo printing was not switched on. Empty for
// a completed upload.
QString LogoUploadStopText(const LogoUploadResult& result);

// Logo printing on ("L1") or off ("L0"); true when the printer accepted it.
bool SwitchLogo(PrinterLink& link, bool on);
