#pragma once

#include <QByteArray>
#include <QString>

// Writes `bytes` as the whole new content of the file `name`, through a temporary file that
// replaces the old one only once everything is written: a failed write leaves the old file as
// it was. On failure *why (when given) holds a message naming the file and the reason.
bool WriteDumpFile(const QString& name, const QByteArray& bytes, QString* why = nullptr);
