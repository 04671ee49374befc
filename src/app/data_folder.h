#pragma once

#include <QString>

// Where a start from the desktop menu works: the user's data folder joined
// with the program's name (on Linux $XDG_DATA_HOME/QMV_USER, by default
// ~/.local/share/QMV_USER). The program keeps QMV_USE.INI in its working
// folder as always; this only chooses that folder, so that every start from
// the menu finds the same file whatever folder the desktop starts it in.
QString UserDataFolder();

// Creates the folder when missing and makes it the working folder. On
// failure returns false and leaves the working folder as it was.
bool EnterUserDataFolder();
