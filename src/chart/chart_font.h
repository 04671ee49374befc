// The one face of the chart's and tooltip's texts, at a pixel size and
// weight.
//
// WenQuanYi Micro Hei (fonts-wqy-microhei) stands in for the chart's own
// face: its Latin letters and digits are about as narrow, so value texts
// such as "100.0%" and short site names fit the 27-pixel text bands of the
// bars, and it has the Chinese that site names may be written in. DejaVu
// Sans (fonts-dejavu-core) is next in line should it be missing. The bold
// weight is drawn emboldened, the face has no bold of its own.
#pragma once

#include <QFont>

QFont ChartFont(int pixelSize, QFont::Weight weight);
