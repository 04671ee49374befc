/*
 * Builds a font sized in pixels, so its size does not depend on the screen's resolution.
 */
#include "chart_font.h"

#include <QStringList>

QFont ChartFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setFamilies({QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}
