#pragma once

#include <QStringList>

// The program from start to end: one copy per desktop, then the main window
// until it closes. Returns the process exit code.
//
// Command line: --com n=PATH (repeatable) makes COMn lead to PATH;
// --data-folder makes the user's data folder (created when missing) the
// working folder, and so the home of QMV_USE.INI: how the desktop entry
// starts the program; --lang en|zh_CN chooses the windows' language over
// the one kept from the menu and the system's.
int RunApplication(const QStringList &arguments);
