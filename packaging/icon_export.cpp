// qmv_icon_export FOLDER SIZE...: writes the program's icon as FOLDER/SIZE.png
// for each size, for the desktop's icon theme. The pictures come from the
// artwork module, so the menu shows exactly what the window does.

#include "artwork.h"
#include "artwork_ids.h"

#include <QDir>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <cstdio>

int main(int argc, char *argv[])
{
    // A build step: no display is needed, or wanted.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() < 3) {
        std::fputs("usage: qmv_icon_export FOLDER SIZE...\n", stderr);
        return 2;
    }
    const QDir folder(arguments.at(1));
    if (!folder.mkpath(QStringLiteral("."))) {
        std::fprintf(stderr, "qmv_icon_export: cannot make %s\n", qPrintable(folder.path()));
        return 1;
    }
    const QIcon icon = Artwork::icon(Artwork::AppIcon);
    for (const QString &argument : arguments.mid(2)) {
        bool ok = false;
        const int side = argument.toInt(&ok);
        if (!ok || side <= 0) {
            std::fprintf(stderr, "qmv_icon_export: \"%s\" is no size\n", qPrintable(argument));
            return 2;
        }
        // Only a size the icon was drawn at: a scaled neighbour would be blurred.
        if (!icon.availableSizes().contains(QSize(side, side))) {
            std::fprintf(stderr, "qmv_icon_export: the icon is not drawn at %d px\n", side);
            return 1;
        }
        const QImage image = icon.pixmap(QSize(side, side)).toImage();
        const QString file = folder.filePath(QStringLiteral("%1.png").arg(side));
        if (image.size() != QSize(side, side) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "qmv_icon_export: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
