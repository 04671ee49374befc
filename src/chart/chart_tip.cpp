/*
 * Places, draws and times the chart's tooltip box. The owner binds its enabled flag and text once
 * through CreateTip, then calls ShowTip and HideTip. ChartTipBehaviour makes the decisions and
 * calls back through ChartTipHost, which CChartTip implements with window operations, while timer
 * expiry and mouse events travel the other way. The last text and the last cursor position link
 * these steps and keep the box from being shown again without reason.
 */
#include "chart_tip.h"

#include "chart_font.h"
#include "chart_gcalc.h"

#include <QBitmap>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

namespace {

constexpr PackedColor kFrameColour = CChartGCalc::Rgb(240, 210, 80);
constexpr PackedColor kFillColour = CChartGCalc::Rgb(255, 255, 220);
constexpr PackedColor kTitleColour = CChartGCalc::Rgb(255, 100, 0);
constexpr PackedColor kFirstLineColour = CChartGCalc::Rgb(10, 100, 10);
constexpr PackedColor kLaterLineColour = CChartGCalc::Rgb(150, 150, 150);
constexpr int kFrameWidth = 2;
constexpr int kTextMargin = 6;
constexpr int kLinePitch = 26;
constexpr int kFontPixels = 20;

// The shape's rim, kFrameWidth pixels across and down: what is left of the
// shape once it is shrunk by that much from every side.
QRegion rim(const QRegion &shape)
{
    QRegion inner = shape;
    // A pixel stays in the inner part only if the pixels two away from it on all four sides belong
    // to the shape too. Halfway down the box, columns 0 and 1 drop out in this step and 118 and
    // 119 in the next, leaving 2 to 117.
    inner &= shape.translated(kFrameWidth, 0);
    inner &= shape.translated(-kFrameWidth, 0);
    inner &= shape.translated(0, kFrameWidth);
    inner &= shape.translated(0, -kFrameWidth);
    return shape.subtracted(inner);
}

} // namespace

QRect ChartTipRectangle(const QPoint &cursor, const QSize &screen)
{
    QRect rectangle(cursor.x() + ChartTip::kOffsetX, cursor.y() + ChartTip::kOffsetY, ChartTip::kWidth,
                    ChartTip::kHeight);
    // Edges as the screen's size counts them: one past the last column/row.
    const int right = rectangle.x() + rectangle.width();
    const int bottom = rectangle.y() + rectangle.height();
    // On a screen 1920 pixels wide a cursor at x 1850 puts the box at 1860 to 1980, so it moves
    // left by 60 + 4 to 1796 and ends at 1916.
    if (right >= screen.width())
        rectangle.translate(-(right - screen.width() + ChartTip::kRightMargin), 0);
    if (bottom >= screen.height())
        rectangle.translate(0, -(bottom - screen.height()));
    return rectangle;
}

ChartTipLines ChartTipLayout(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('\n'));
    if (parts.size() < 2)
        return {};
    // Splitting leaves one part after the final break, empty or not; the length size - 2 leaves
    // out that part and the title. Three lines that each end in a break give four parts: the first
    // is the title, the next two are shown as lines.
    return {parts.first(), parts.mid(1, parts.size() - 2)};
}

QRegion ChartTipShape()
{
    QBitmap mask(ChartTip::kWidth, ChartTip::kHeight);
    // A new bitmap's pixels are undefined, so clear them all; only color1 pixels become part of
    // the region.
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(QRect(0, 0, ChartTip::kWidth, ChartTip::kHeight), 5, 5);
    painter.end();
    return QRegion(mask);
}

void PaintChartTip(QPainter &painter, const QString &text)
{
    painter.save();
    const QRegion shape = ChartTipShape();
    painter.setClipRegion(shape);
    painter.fillRect(shape.boundingRect(), CChartGCalc::ToQColor(kFillColour));
    // Replaces the clip rather than narrowing it, so the second fill colours just the frame over
    // the finished background.
    painter.setClipRegion(rim(shape));
    painter.fillRect(shape.boundingRect(), CChartGCalc::ToQColor(kFrameColour));
    // With the rim still as the clip, the text would be cut away everywhere but on the frame.
    painter.setClipping(false);

    const ChartTipLines lines = ChartTipLayout(text);
    constexpr int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    const int textWidth = ChartTip::kWidth - 2 * kTextMargin;
    painter.setFont(ChartFont(kFontPixels, QFont::Bold));
    painter.setPen(CChartGCalc::ToQColor(kTitleColour));
    painter.drawText(QRect(kTextMargin, 2, textWidth, 24), flags, lines.title);
    painter.setFont(ChartFont(kFontPixels, QFont::Normal));
    for (int k = 1; k <= lines.lines.size(); ++k) {
        painter.setPen(CChartGCalc::ToQColor(k == 1 ? kFirstLineColour : kLaterLineColour));
        // The first line is centred at y 53 and the second at y 79, one pitch apart. The 46-pixel
        // rectangles overlap, which does no harm because text is drawn without a background.
        painter.drawText(QRect(kTextMargin, kLinePitch * k + 4, textWidth, 46), flags, lines.lines[k - 1]);
    }
    painter.restore();
}

// --- ChartTipBehaviour ---------------------------------------------------------

ChartTipBehaviour::ChartTipBehaviour(ChartTipHost &host, TimerControl &timers)
    : m_host(host)
    , m_timers(timers)
{
}

void ChartTipBehaviour::Bind(const bool *enabled, const QString *text, int durationMs)
{
    m_bound = true;
    m_enabled = enabled;
    m_text = text;
    m_durationMs = durationMs;
    m_timerActive = false;
}

void ChartTipBehaviour::ShowTip()
{
    if (!m_bound || !m_enabled || !*m_enabled || !m_text)
        return;
    // The same text is held back only while the box is visible; once hidden, it can come back as
    // soon as the cursor has moved.
    if (m_host.TipVisible() && *m_text == m_lastText)
        return;
    m_lastText = *m_text;

    const QPoint cursor = m_host.CursorPosition();
    // HideTip notes the position too, so a box dismissed by a click stays away until the pointer
    // moves.
    if (cursor == m_lastPosition)
        return;
    m_lastPosition = cursor;
    m_timerActive = false;
    // The countdown of the previous show must not hide the box about to be placed; the new one
    // starts after the box is shown.
    m_timers.KillTimer(kHideTimerId);

    m_host.ShowTipAt(ChartTipRectangle(cursor, m_host.PrimaryScreenSize()));

    m_timers.SetTimer(kHideTimerId, m_durationMs);
    m_timerActive = true;
}

void ChartTipBehaviour::HideTip()
{
    m_lastPosition = m_host.CursorPosition();
    if (m_timerActive) {
        m_timerActive = false;
        m_timers.KillTimer(kHideTimerId);
    }
    m_host.HideTipWindow();
}

void ChartTipBehaviour::TimerExpired(int timerId)
{
    if (timerId != kHideTimerId)
        return;
    m_timerActive = false;
    // HideTip stops the timer only while the flag is set, and the flag was just cleared, so the
    // stop has to happen here.
    m_timers.KillTimer(kHideTimerId);
    HideTip();
}

void ChartTipBehaviour::LeftButtonDown()
{
    HideTip();
}

void ChartTipBehaviour::PointerMoved(const QPoint &point)
{
    if (!QRect(0, 0, ChartTip::kWidth, ChartTip::kHeight).contains(point))
        return;
    const QPoint cursor = m_host.CursorPosition();
    m_lastPosition = cursor;
    // Uses the same placement as a show, but the hide timer runs on from the last show.
    m_host.MoveTipTo(ChartTipRectangle(cursor, m_host.PrimaryScreenSize()).topLeft());
}

// --- CChartTip -----------------------------------------------------------------

CChartTip::CChartTip()
    : m_timers([this](int timerId) { m_behaviour.TimerExpired(timerId); })
    , m_behaviour(*this, m_timers)
{
}

CChartTip::~CChartTip() = default;

bool CChartTip::CreateTip(QWidget *owner, const bool *enabled, const QString *text, int durationMs)
{
    if (m_behaviour.Bound())
        return false;

    setParent(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint
                         | Qt::WindowDoesNotAcceptFocus);
    setObjectName(QStringLiteral("chartTip"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The box paints every pixel of its shape; nothing is erased first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, Qt sends move events only while a button is held, and the box would not
    // notice the pointer running into it.
    setMouseTracking(true);
    setFixedSize(ChartTip::kWidth, ChartTip::kHeight);
    setMask(ChartTipShape());

    // Kept as a pointer: the text must outlive its use here, and each paint shows what it holds at
    // that moment.
    m_text = text;
    m_behaviour.Bind(enabled, text, durationMs);
    return true;
}

void CChartTip::ShowTip()
{
    m_behaviour.ShowTip();
}

void CChartTip::HideTip()
{
    m_behaviour.HideTip();
}

void CChartTip::paintEvent(QPaintEvent *)
{
    if (!m_text)
        return;
    QPainter painter(this);
    PaintChartTip(painter, *m_text);
}

void CChartTip::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_behaviour.LeftButtonDown();
}

void CChartTip::mouseMoveEvent(QMouseEvent *event)
{
    m_behaviour.PointerMoved(event->position().toPoint());
}

QPoint CChartTip::CursorPosition() const
{
    return QCursor::pos();
}

QSize CChartTip::PrimaryScreenSize() const
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->geometry().size() : QSize();
}

bool CChartTip::TipVisible() const
{
    return isVisible();
}

void CChartTip::ShowTipAt(const QRect &rectangle)
{
    setGeometry(rectangle);
    raise();
    show();
    // Draws at once instead of waiting for the event loop, and also renews the text of a box that
    // was already visible.
    repaint();
}

void CChartTip::MoveTipTo(const QPoint &topLeft)
{
    move(topLeft);
}

void CChartTip::HideTipWindow()
{
    hide();
}
