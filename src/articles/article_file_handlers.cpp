// Placeholder until load and save are built; replaced by the articles work.
#include "article_file_handlers.h"

ArticleFileHandlers::ArticleFileHandlers(ArtTableModel& table, Prompts& prompts, RunControl& run)
    : table_(table), prompts_(prompts), run_(run) {}

void ArticleFileHandlers::LoadMClick() {}
void ArticleFileHandlers::SaveMClick() {}
