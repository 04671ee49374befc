/*
 * Computes packed colours channel by channel and turns a QImage into a bitmap block. BitmapToDib
 * first brings the image into a format whose memory matches the bitmap's rows, then appends
 * header, colour table and padded rows in that order. BitmapFileHeader derives its numbers from
 * the finished block, and DibToImage joins the two so that Qt's own BMP reader can decode them.
 */
#include "chart_gcalc.h"

#include <QtEndian>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

// The colour made of f(channel of a, channel of b) for red, green and blue.
template<typename ChannelRule>
PackedColor perChannel(PackedColor a, PackedColor b, ChannelRule rule)
{
    using G = CChartGCalc;
    // Rgb keeps the low 8 bits of each result, so a rule that leaves the range 0 to 255 wraps: 300
    // becomes 44.
    return G::Rgb(rule(G::Red(a), G::Red(b)), rule(G::Green(a), G::Green(b)), rule(G::Blue(a), G::Blue(b)));
}

} // namespace

PackedColor CChartGCalc::ShadeColor(PackedColor colour, int amount)
{
    return perChannel(colour, 0, [amount](int c, int) { return std::abs(c - amount); });
}

PackedColor CChartGCalc::BlendColor(PackedColor a, PackedColor b, int percent)
{
    // With 200 in a, 100 in b and 25 percent: (10000 + 2500) / 100 = 125.
    return perChannel(a, b, [percent](int ca, int cb) { return (cb * 100 + (ca - cb) * percent) / 100; });
}

PackedColor CChartGCalc::GradientColor(PackedColor start, PackedColor end, int step, int steps)
{
    // steps must not be 0. Multiplying before dividing keeps small steps from vanishing: from 200
    // to 100, step 1 of 3 gives -100 / 3 = -33, so 167.
    return perChannel(start, end, [step, steps](int s, int e) { return (e - s) * step / steps + s; });
}

QColor CChartGCalc::ToQColor(PackedColor colour)
{
    return QColor(Red(colour), Green(colour), Blue(colour));
}

PackedColor CChartGCalc::FromQColor(const QColor &colour)
{
    return Rgb(colour.red(), colour.green(), colour.blue());
}

// --- Device-independent bitmaps ------------------------------------------------

namespace {

void appendWord(QByteArray &out, quint16 value)
{
    const quint16 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof little);
}

void appendDoubleWord(QByteArray &out, quint32 value)
{
    const quint32 little = qToLittleEndian(value);
    out.append(reinterpret_cast<const char *>(&little), sizeof little);
}

// The image in a format whose rows are the bitmap's rows: 1 bit per pixel
// with the leftmost pixel in the highest bit, 8-bit indexes, blue-green-red
// bytes, or 32-bit pixels (blue, green, red, unused on a little-endian
// machine).
QImage inBitmapLayout(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_Indexed8:
    case QImage::Format_BGR888:
    case QImage::Format_RGB32:
        return image;
    case QImage::Format_MonoLSB:
        return image.convertToFormat(QImage::Format_Mono);
    case QImage::Format_RGB888:
        return image.convertToFormat(QImage::Format_BGR888);
    default:
        return image.convertToFormat(QImage::Format_RGB32);
    }
}

} // namespace

qint64 CChartGCalc::DibImageSize(int width, int height, int bits)
{
    // Widened to 64 bits before multiplying, so a large image does not overflow int. Five 24-bit
    // pixels are 120 bits, rounded up to 4 units of 32, or 16 bytes a row; two rows take 32.
    return (qint64(width) * bits + 31) / 32 * 4 * height;
}

std::optional<DeviceIndependentBitmap> CChartGCalc::BitmapToDib(const QImage &bitmap, int compression)
{
    if (compression != DeviceIndependentBitmap::kUncompressed || bitmap.isNull())
        return std::nullopt;

    const QImage image = inBitmapLayout(bitmap);
    const int width = image.width();
    const int height = image.height();
    const int bits = image.depth();
    const int tableEntries = bits <= 8 ? 1 << bits : 0;
    const qint64 imageSize = DibImageSize(width, height, bits);

    DeviceIndependentBitmap dib;
    // Set before PixelOffset is used below: 2 entries take 8 bytes, 256 take 1024, and deeper
    // images have none.
    dib.colourTableSize = tableEntries * 4;
    QByteArray &block = dib.block;
    block.reserve(dib.PixelOffset() + imageSize);

    appendDoubleWord(block, DeviceIndependentBitmap::kHeaderSize);
    appendDoubleWord(block, quint32(width));
    appendDoubleWord(block, quint32(height)); // positive: rows bottom-up
    appendWord(block, 1);                     // planes
    appendWord(block, quint16(bits));
    appendDoubleWord(block, quint32(compression));
    appendDoubleWord(block, quint32(imageSize));
    for (int unused = 0; unused < 4; ++unused) // resolution x and y, colours used and important
        appendDoubleWord(block, 0);

    const QList<QRgb> colours = image.colorTable();
    for (int i = 0; i < tableEntries; ++i) {
        const QRgb colour = i < colours.size() ? colours[i] : qRgb(0, 0, 0);
        block.append(char(qBlue(colour))).append(char(qGreen(colour))).append(char(qRed(colour))).append('\0');
    }

    // Each row's pixels, then zeros up to the next multiple of 4 bytes.
    const qsizetype rowSize = qsizetype(imageSize / std::max(height, 1));
    // Just these bytes are overwritten in each pass, so the zeros that row starts with survive as
    // padding: five 24-bit pixels fill 15 of 16 bytes.
    const qsizetype pixelBytes = (qsizetype(width) * bits + 7) / 8;
    QByteArray row(rowSize, '\0');
    for (int y = height - 1; y >= 0; --y) {
        // A 32-bit pixel is one integer in the machine's byte order, unlike the rows of the other
        // formats, so it is converted.
        if (bits == 32)
            qToLittleEndian<quint32>(image.constScanLine(y), width, row.data());
        else
            std::memcpy(row.data(), image.constScanLine(y), size_t(pixelBytes));
        block.append(row);
    }
    return dib;
}

QByteArray CChartGCalc::BitmapFileHeader(const DeviceIndependentBitmap &dib)
{
    constexpr int kFileHeaderSize = 14;
    QByteArray header("BM");
    // An image of 5 by 2 pixels at 24 bits gives 14 + 40 + 32 = 86 bytes, with the pixel rows at
    // 14 + 40 = 54.
    appendDoubleWord(header, quint32(kFileHeaderSize + dib.block.size()));
    appendWord(header, 0);
    appendWord(header, 0);
    appendDoubleWord(header, quint32(kFileHeaderSize + dib.PixelOffset()));
    return header;
}

QImage CChartGCalc::DibToImage(const DeviceIndependentBitmap &dib)
{
    return QImage::fromData(BitmapFileHeader(dib) + dib.block, "BMP");
}
