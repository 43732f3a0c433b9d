#pragma once

#include "sim/sim_engine.h"

#include <QString>
#include <QVector>

// Reads an article file (.ART) into the printer's article list, in PLU order. Rows without a PLU
// or tax letter are left out. The printer holds at most SimEngine::MaxArticles: the articles
// beyond that, in the order of the file, are left out as a printer would refuse them, and
// *leftOut (when given) counts them; a PLU met again replaces the earlier one. Only a regular
// file is read (a pipe or a device might never end). False, with a reason, when the file cannot
// be read.
bool LoadSimArticles(const QString& path, QVector<SimArticle>& articles, QString* error,
                     int* leftOut = nullptr);
