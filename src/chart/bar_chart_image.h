// The bar chart without its window: the bars, their per-bar references, the
// grid and the caption, drawn into an off-screen QImage, and the hit test
// that turns a pointer position into the tooltip's text. CBarChart binds
// this to a widget; tests draw and read pixels without a screen.
//
// Layout of the image, W × H, with names shown (without names the 10-pixel
// label band goes and everything below the bars moves down by 10):
//
//   y = 0                      frame
//   ...                        grid, down to H - 33; bars stand on the
//                              baseline L = H - 32 (their last row is L - 1),
//                              each with its value text in the 10 rows above
//   L .. L + 9                 labels
//   H - 20 .. H - 1            caption band (the frame on its last row)
//
// Bars are 24 pixels wide with a 4-pixel gap after each (pitch 28) and are
// centred as a group; the image is as wide as the widget, or wider when the
// bars need it.
#pragma once

#include "chart_gcalc.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QString>

#include <array>
#include <vector>

class QPainter;

// Per-bar reference values, in bar order. A bar's height is its value
// relative to its reference, or to the chart's largest value when the
// reference is 0. The array holds 255 entries: references of later bars are
// not kept, and those bars are drawn with reference 0. Clearing only resets
// the count; an entry is overwritten when its bar is added again.
class ChartReferences
{
public:
    static constexpr int kCapacity = 255;

    void Append(int reference);
    // Takes the bar's entry out; the entries after it move down with their
    // bars.
    void Remove(int barIndex);
    void Clear() { m_count = 0; }
    int Count() const { return m_count; }
    int At(int barIndex) const;

private:
    std::array<int, kCapacity> m_values{};
    int m_count = 0;
};

// Grid lines: vertical ones every step, horizontal ones from the bottom up
// every step. A division count, when set, makes the step the area's size
// divided by it; a step that comes out as 0 or less is 1.
class CChartGrid
{
public:
    static constexpr int kDefaultStep = 10;

    // With a fixed step: the step (10 for 0), and both counts back to 0.
    // Otherwise each non-zero count replaces the stored one.
    void SetGridDivisions(int horizontal, int vertical, bool fixedStep, int step);

    int VerticalStep(const QRect &area) const;
    int HorizontalStep(const QRect &area) const;

    // One-pixel lines in the colour: vertical ones at x = left, left + step,
    // ... over rows 0 .. height - 1; horizontal ones at y = bottom edge
    // (the row just below the area), bottom edge - step, ... down to the top,
    // over columns 0 .. width - 1.
    void Draw(QPainter &painter, const QRect &area, PackedColor colour) const;

    int verticalDivisions = 0;
    int horizontalDivisions = 0;
    int step = kDefaultStep;
};

struct CChartBarItem
{
    QString label;
    double value = 0;
    PackedColor colour = 0;
};

// Where one bar goes in the image: its left column, its top row and its
// height before truncation (the body is (int)height rows tall).
struct BarShape
{
    int x = 0;
    int top = 0;
    double height = 0;
};

class CChartBarList
{
public:
    static constexpr int kBarWidth = 24;
    static constexpr int kGap = 4;
    static constexpr int kPitch = kBarWidth + kGap;
    static constexpr int kTextBand = 10;

    CChartBarList();

    // Keeps the largest value added since the last clear as the maximum.
    void Append(double value, const QString &label, PackedColor colour);
    // Nothing outside the list. The maximum becomes the largest value left,
    // counted from 0 as Append counts it.
    void Remove(int index);
    // Items gone; maximum, total width and height 0.
    void Clear();

    int Count() const { return int(m_items.size()); }
    // Outside the list: -1.0, 0 and an empty label.
    double Value(int index) const;
    PackedColor Colour(int index) const;
    QString Label(int index) const;

    double Maximum() const { return m_maximum; }
    int TotalWidth() const { return m_totalWidth; }
    // Image height - 2, as of the last draw.
    int Height() const { return m_height; }
    // Offset that centres the bars, as of the last draw.
    double LeftOffset() const { return m_leftOffset; }
    // The scale and index of the last hit test.
    double HitScale() const { return m_hitScale; }
    double HitIndex() const { return m_hitIndex; }

    // Rows a bar of full height may take, the baseline the bars stand on,
    // and the maximum they are scaled against when they have no reference
    // (1 when the largest value is 0), as of the last draw.
    int AvailableHeight() const;
    int Baseline() const;
    double ScaleMaximum() const;

    BarShape Shape(int index, int reference) const;
    // The bar's value as a percentage of its reference (of the maximum
    // without one), in single precision as the texts show it.
    float Percentage(int index, int reference) const;
    // Text above the bar: "50.0%" in percentage mode, "12.50" in value mode.
    QString ValueText(int index, int reference) const;

    // Draws every bar over the image rectangle: body, gradient, corners,
    // and the texts when values or names are shown.
    void Draw(QPainter &painter, const QRect &image, PackedColor background, const ChartReferences &references);

    // Tooltip text of the bar under pointer column x (client coordinates):
    // label, value and percentage, one per line, or empty when no bar is
    // there. The row is not looked at; the gap after a bar belongs to it,
    // and the pitch just left of the first bar to bar 0. With stretch the
    // image is scaled to the client's width.
    QString GetTipText(int x, const QRect &client, const QRect &image, bool stretch, const ChartReferences &references);

    bool showNames = true;
    bool showValues = true;
    int valueMode = 1; // 0 percentage, 1 value

private:
    void drawBar(QPainter &painter, int index, int reference, PackedColor background) const;

    std::vector<CChartBarItem> m_items;
    double m_maximum = 0;
    int m_totalWidth = 0;
    int m_height = 0;
    double m_hitScale = 0;
    double m_hitIndex = 0;
    double m_leftOffset = 0;
    QFont m_font;
};

class BarChartImage
{
public:
    static constexpr PackedColor kDefaultBackground = CChartGCalc::Rgb(240, 240, 240);
    static constexpr PackedColor kCaptionShadow = CChartGCalc::Rgb(200, 200, 200);

    // The frame and the grid lines are shades of the background.
    PackedColor FrameColour() const;
    PackedColor GridColour() const;

    // A new image for the client size, as wide as the bars need when that
    // is wider, then drawn. Only this changes the image's size.
    void RebuildImage(const QSize &client);
    // Draws into the image as it is; nothing before the first rebuild.
    void DrawImage();
    // Takes the bar and its reference out, so that the bars after it keep
    // their own references; nothing outside the list. Not drawn.
    void RemoveBar(int index);

    bool HasImage() const { return m_hasImage; }
    const QImage &Image() const { return m_image; }
    QRect ImageRect() const { return m_image.rect(); }

    PackedColor background = kDefaultBackground;
    CChartGrid grid;
    bool showGrid = true;
    CChartBarList bars;
    ChartReferences references;
    QString caption;

private:
    void drawCaption(QPainter &painter) const;
    void drawFrame(QPainter &painter) const;

    QImage m_image;
    bool m_hasImage = false;
};
