#pragma once

#include <QStringList>

// The program from start to end: one copy per desktop, then the main window
// until it closes. Returns the process exit code.
//
// Command line: --com n=PATH (repeatable) makes COMn lead to PATH.
int RunApplication(const QStringList &arguments);
