#pragma once

#include <QStringList>

#include <functional>

class PrinterLink;

// fpcmd articles read FILE | send FILE | delete PLU: the window's article runs from a shell.
// `args` are the words after "articles"; `openPort` opens the port chosen by -p and -b (false
// when it cannot, the link having said why). The password comes from FPTEST_PASSWORD. Returns
// the exit status: 0 every command accepted, 1 the line or the printer stopped the run or
// refused articles, 2 a usage error or a file that cannot be read or written.
int RunArticlesCommand(PrinterLink& link, const QStringList& args,
                       const std::function<bool()>& openPort);
