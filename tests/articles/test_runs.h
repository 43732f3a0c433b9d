#pragma once

// Each test class of this executable runs through one of these.
int RunReadingsTest(int argc, char** argv);
int RunArtTableModelTest(int argc, char** argv);
int RunArticleFileTest(int argc, char** argv);
int RunArticleFileHandlersTest(int argc, char** argv);
int RunArtGridTest(int argc, char** argv);
