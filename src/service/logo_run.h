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
    int rowsSent = 0;        // rows sent and not failed: the progress bar's position
    int failedRow = -1;      // the logo row it stopped at, -1 when none
    // Rows the printer refused (command failure without a general failure) that the upload
    // went on past.
    QVector<int> refusedRows;
};

// Uploads a logo: the blank rows 0 … 95−h, then the picture rows with the password, each with
// command 115 and a 2 ms pause after it, then "L1". A row whose status holds a general failure
// (the link's failures, "Common error", "Common fiscal error") ends the upload there, with no
// further row and no "L1"; a row refused for anything less is noted and the upload goes on.
// Progress reports the rows sent so far (0 … 96).
LogoUploadResult UploadLogo(PrinterLink& link, const LogoRows& rows, const QByteArray& password,
                            const RunObserver& observer);

// Logo printing on ("L1") or off ("L0"); true when the printer accepted it.
bool SwitchLogo(PrinterLink& link, bool on);
