#pragma once

#include <QByteArray>
#include <QString>

// Replaces the file at `path` with `bytes` only once all of them are written; on failure the
// old file stays as it was and `error` (when given) says why.
bool SaveFileWhole(const QString& path, const QByteArray& bytes, QString* error = nullptr);
