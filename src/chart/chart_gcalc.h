// Colour arithmetic of the bar chart and its tooltip, and the conversion of
// the chart's image into a device-independent bitmap that saving and
// printing share.
//
// Colours are 24-bit RGB values packed as 0x00BBGGRR, red in the lowest
// byte, the way the chart's settings take them (the overview passes its slot
// colours this way). Qt's colour types are met only at the edges, through
// ToQColor and FromQColor; nothing else in the chart takes a packed value
// apart.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QtGlobal>

#include <optional>

using PackedColor = quint32;

// A device-independent bitmap in one block: the 40-byte information header
// (width, height, planes 1, bits per pixel, compression, image size, the
// rest 0), the colour table of 2^bits entries (blue, green, red, 0) only for
// 8 bits or fewer, then the pixel rows from the bottom up, each padded to a
// multiple of 4 bytes. All numbers little-endian.
struct DeviceIndependentBitmap
{
    static constexpr int kHeaderSize = 40;
    // Compressions of the header: uncompressed rows, and bit fields (masks
    // in place of a colour table), which is refused.
    static constexpr int kUncompressed = 0;
    static constexpr int kBitFields = 3;

    QByteArray block;
    int colourTableSize = 0; // bytes

    // Where the pixel rows start in the block.
    int PixelOffset() const { return kHeaderSize + colourTableSize; }
};

class CChartGCalc
{
public:
    static constexpr PackedColor Rgb(int red, int green, int blue)
    {
        return PackedColor(red & 0xFF) | PackedColor(green & 0xFF) << 8 | PackedColor(blue & 0xFF) << 16;
    }
    static constexpr int Red(PackedColor colour) { return int(colour & 0xFF); }
    static constexpr int Green(PackedColor colour) { return int(colour >> 8 & 0xFF); }
    static constexpr int Blue(PackedColor colour) { return int(colour >> 16 & 0xFF); }

    // Each channel moved by the amount toward 0, reflected rather than
    // clamped: |channel - amount|, kept in 8 bits. A light colour gets
    // darker; a channel below the amount comes out light again (0 shaded by
    // 100 is 100).
    static PackedColor ShadeColor(PackedColor colour, int amount);

    // percent % of a and the rest of b, per channel, truncated:
    // (b * 100 + (a - b) * percent) / 100.
    static PackedColor BlendColor(PackedColor a, PackedColor b, int percent);

    // Step `step` of `steps` from start toward end, per channel, with
    // signed integer division: (end - start) * step / steps + start.
    static PackedColor GradientColor(PackedColor start, PackedColor end, int step, int steps);

    static QColor ToQColor(PackedColor colour);
    static PackedColor FromQColor(const QColor &colour);

    // The image as an uncompressed device-independent bitmap of its depth:
    // 1-bit and 8-bit colour-table images with their own colour table
    // (entries it lacks are black), 24-bit ones as blue, green, red, and the
    // chart's 32-bit image as blue, green, red and a fourth byte; an image
    // of any other format becomes 32-bit. No result for an empty image, for
    // bit fields, and for the run-length compressions, which nothing here
    // encodes.
    static std::optional<DeviceIndependentBitmap> BitmapToDib(const QImage &bitmap, int compression);

    // Bytes of the uncompressed pixel rows: each row of width × bits
    // rounded up to 32 bits.
    static qint64 DibImageSize(int width, int height, int bits);

    // The 14-byte header that makes a bitmap file of the bitmap: "BM", the
    // file size, two reserved words 0 and the offset of the pixel rows.
    static QByteArray BitmapFileHeader(const DeviceIndependentBitmap &dib);

    // The image a device-independent bitmap holds, read back the way a
    // bitmap file is; a null image when it cannot be read.
    static QImage DibToImage(const DeviceIndependentBitmap &dib);
};
