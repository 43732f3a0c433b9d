#pragma once

#include "sim/sim_engine.h"

#include <QString>
#include <QVector>

// Reads an article file (.ART) into the printer's article list. Rows without a PLU or tax
// letter are left out. False, with a reason, when the file cannot be read.
bool LoadSimArticles(const QString& path, QVector<SimArticle>& articles, QString* error);
