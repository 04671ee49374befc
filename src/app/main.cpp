#include "application.h"

#include <QApplication>
#include <QFont>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("QMV_USER"));
    // So that the desktop finds the entry (and its icon) that goes with the
    // window.
    QApplication::setDesktopFileName(QStringLiteral(QMV_APP_ID));
    // The windows are laid out for an 8-point dialog font.
    QFont font = QApplication::font();
    font.setPointSize(8);
    QApplication::setFont(font);
    return RunApplication(QApplication::arguments());
}
