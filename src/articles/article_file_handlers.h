#pragma once

class ArtTableModel;
class Prompts;
class RunControl;

// The Articles menu entries "Load from File" and "Save to File".
class ArticleFileHandlers {
public:
    ArticleFileHandlers(ArtTableModel& table, Prompts& prompts, RunControl& run);
    void LoadMClick();
    void SaveMClick();

private:
    ArtTableModel& table_;
    Prompts& prompts_;
    RunControl& run_;
};
