#pragma once

#include "service/dump_texts.h"
#include "service/logo_rows.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

class PrinterLink;

// The service runs of fpcmd: "dump fiscal|code FILE" and "logo FILE.BMP|on|off".
struct ServiceCommand {
    enum Kind { None, Dump, LogoUpload, LogoOn, LogoOff };
    Kind kind = None;
    DumpSource source = DumpSource::FiscalMemory;
    QString file;
    LogoRows rows;       // the picture's rows (LogoUpload)
    QByteArray password; // Windows-1251, at most 8 bytes (LogoUpload)
    QString error;       // empty when the command can run
    bool usageError = false;
};

// True for the first word of a service run.
bool IsServiceRunName(const QString& word);
// Checks the words (the run's name first) and reads what the run needs before the port is
// opened: the picture, and the password from FPTEST_PASSWORD.
ServiceCommand ParseServiceCommand(const QStringList& words);
// Runs it on an open link; returns the exit status: 0 done, 1 stopped or refused by the line or
// the printer, 2 the output file cannot be written, 130 interrupted.
int RunServiceCommand(PrinterLink& link, const ServiceCommand& command);
// The lines of the help text about the service runs.
QString ServiceUsage();
