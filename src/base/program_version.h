#pragma once

#include <QString>

// The version of every program of the project, set once: the version of the
// CMake project (top CMakeLists.txt), which also goes into the manual pages,
// the metainfo and the package; packaging/changelog's newest entry is held
// to it when the build is configured.
QString ProgramVersion();

// What --version prints: "qmv_sim 0.1" and a line end.
QString VersionText(const QString &program);
