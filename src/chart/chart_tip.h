// The chart's tooltip: a small rounded, light yellow box next to the pointer
// showing the tip text of the bar under it (label in bold orange, value in
// green, percentage in grey). It follows the pointer from bar to bar, hides
// itself after a while, on a click, or when the chart tells it to, and gets
// out of the way when the pointer runs into it.
//
// The window-free parts come first: the placement, the box's shape and
// painting, and ChartTipBehaviour, which decides when to show, move and hide
// and owns no timer. CChartTip binds them to a frameless, always-on-top
// window that never takes the focus.
#pragma once

#include "window_timers.h"

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace ChartTip {
constexpr int kWidth = 120;
constexpr int kHeight = 100;
// Where the box goes relative to the cursor: right of and below it, clear
// of the pointer's arrow.
constexpr int kOffsetX = 10;
constexpr int kOffsetY = 20;
// Room kept between the box and the right edge of the screen once it has
// been pulled back from beyond it.
constexpr int kRightMargin = 4;
} // namespace ChartTip

// The box's rectangle for a cursor position (screen coordinates), kept on a
// screen of the given size with its origin at (0, 0): a box reaching the
// right edge moves left to 4 pixels short of it, one reaching the bottom
// edge moves up until it touches it.
QRect ChartTipRectangle(const QPoint &cursor, const QSize &screen);

// What the box shows of a text: the line before the first line break as the
// title, then every line that ends in a line break. Text after the last
// break is not shown; a text without a break shows nothing.
struct ChartTipLines
{
    QString title;
    QStringList lines;
};
ChartTipLines ChartTipLayout(const QString &text);

// The box's shape: 120 × 100 with rounded corners (a 10 × 10 ellipse).
QRegion ChartTipShape();

// Paints the box for the text at (0, 0): fill, 2-pixel frame, the lines.
void PaintChartTip(QPainter &painter, const QString &text);

// What the behaviour needs from the tooltip's window.
class ChartTipHost
{
public:
    virtual QPoint CursorPosition() const = 0;
    virtual QSize PrimaryScreenSize() const = 0;
    virtual bool TipVisible() const = 0;
    // Places the box on top of every window at the rectangle and shows it
    // without activating it, painted at once.
    virtual void ShowTipAt(const QRect &rectangle) = 0;
    // Moves it without resizing, activating it or changing its stacking.
    virtual void MoveTipTo(const QPoint &topLeft) = 0;
    virtual void HideTipWindow() = 0;

protected:
    ~ChartTipHost() = default;
};

class ChartTipBehaviour
{
public:
    static constexpr int kHideTimerId = 1;

    ChartTipBehaviour(ChartTipHost &host, TimerControl &timers);

    // The owner's tooltips-enabled flag and tip text, read on every show,
    // and the time after which the box hides itself. Before this the box
    // never shows.
    void Bind(const bool *enabled, const QString *text, int durationMs);
    void SetDuration(int durationMs) { m_durationMs = durationMs; }

    // Shows the box next to the cursor when there is something new: not
    // while tooltips are off, not again for the text it already shows, and
    // not for a cursor that has not moved since the last show or hide.
    // Starts (or restarts) the hide timer.
    void ShowTip();
    // Notes the cursor position, stops the hide timer, hides the box.
    void HideTip();

    // The window's events.
    void TimerExpired(int timerId);
    void LeftButtonDown();
    // Pointer at a point of the box (box coordinates): the pointer has run
    // into it, so it moves away to the usual place beside the cursor.
    void PointerMoved(const QPoint &point);

    bool Bound() const { return m_bound; }
    bool TimerActive() const { return m_timerActive; }
    QString LastText() const { return m_lastText; }
    QPoint LastPosition() const { return m_lastPosition; }
    int Duration() const { return m_durationMs; }

private:
    ChartTipHost &m_host;
    TimerControl &m_timers;

    bool m_bound = false;
    const bool *m_enabled = nullptr;
    const QString *m_text = nullptr;
    bool m_timerActive = false;
    QString m_lastText;
    QPoint m_lastPosition;
    int m_durationMs = 0;
};

class CChartTip : public QWidget, private ChartTipHost
{
    Q_OBJECT
public:
    CChartTip();
    ~CChartTip() override;

    // Makes the box a tooltip window of the owner (hidden) that reads the
    // owner's enabled flag and text. False when it has been created before.
    bool CreateTip(QWidget *owner, const bool *enabled, const QString *text, int durationMs);
    void ShowTip();
    void HideTip();

    // The chart passes 4000 ms at creation; tests shorten it.
    void SetDuration(int durationMs) { m_behaviour.SetDuration(durationMs); }
    // The text shown last.
    QString ShownText() const { return m_behaviour.LastText(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPoint CursorPosition() const override;
    QSize PrimaryScreenSize() const override;
    bool TipVisible() const override;
    void ShowTipAt(const QRect &rectangle) override;
    void MoveTipTo(const QPoint &topLeft) override;
    void HideTipWindow() override;

    WindowTimers m_timers;
    ChartTipBehaviour m_behaviour;
    const QString *m_text = nullptr;
};
