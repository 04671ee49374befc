#include "chart_key.h"

#include <QPainter>
#include <QStringList>

#include <algorithm>

namespace {

// Long enough for two dashes and their gaps of a one-pixel pen to show.
constexpr int kSampleWidth = 28;
constexpr int kSampleGap = 5;
constexpr int kEntryGap = 16;
constexpr int kRowGap = 2;

} // namespace

ChartKey::ChartKey(QWidget *parent)
    : QWidget(parent)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    QSizePolicy policy = sizePolicy();
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ChartKey::setEntries(const QList<Entry> &entries)
{
    m_entries = entries;
    // What the samples show, for those who do not see them.
    QStringList described;
    for (const Entry &entry : entries) {
        const QString style = entry.box != Qt::NoBrush ? tr("bar")
                              : entry.pen.style() == Qt::SolidLine ? tr("solid line")
                                                                   : tr("dashed line");
        described << QStringLiteral("%1: %2 %3").arg(entry.label, entry.pen.color().name(), style);
    }
    setAccessibleDescription(described.join(QStringLiteral("; ")));
    updateGeometry();
    update();
}

QList<ChartKey::Placed> ChartKey::placedAt(int width) const
{
    const QFontMetrics metrics = fontMetrics();
    const int rowHeight = std::max(metrics.height(), 10) + kRowGap;
    QList<Placed> placed;
    int x = 0;
    int y = 0;
    for (const Entry &entry : m_entries) {
        const int labelWidth = metrics.horizontalAdvance(entry.label) + 1;
        const int entryWidth = kSampleWidth + kSampleGap + labelWidth;
        // A new row where this one has no room, unless it would stay empty.
        if (x > 0 && x + entryWidth > width) {
            x = 0;
            y += rowHeight;
        }
        const int sampleWidth = entry.box == Qt::NoBrush ? kSampleWidth : 10;
        const QRect sample(x + (kSampleWidth - sampleWidth), y + (rowHeight - 10) / 2, sampleWidth, 10);
        placed.append({sample, QRect(x + kSampleWidth + kSampleGap, y, labelWidth, rowHeight)});
        x += entryWidth + kEntryGap;
    }
    return placed;
}

int ChartKey::heightForWidth(int width) const
{
    if (m_entries.isEmpty())
        return 0;
    const QList<Placed> placed = placedAt(width);
    return placed.back().label.bottom() + 1;
}

QSize ChartKey::sizeHint() const
{
    return {400, heightForWidth(400)};
}

QSize ChartKey::minimumSizeHint() const
{
    return {0, m_entries.isEmpty() ? 0 : fontMetrics().height()};
}

void ChartKey::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QList<Placed> placed = placedAt(width());
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        const QRect sample = placed[i].sample;
        if (entry.box != Qt::NoBrush) {
            painter.setPen(entry.pen);
            painter.setBrush(entry.box);
            painter.drawRect(sample.adjusted(0, 0, -1, -1));
        } else {
            // Twice the chart's width, so that colour and dashes read at a
            // glance; the same pattern as the line.
            QPen pen = entry.pen;
            pen.setWidthF(std::max(2.0, pen.widthF() * 2));
            pen.setCapStyle(Qt::FlatCap);
            painter.setPen(pen);
            const int y = sample.center().y();
            // Flat ends: from the sample's first pixel to its last.
            painter.drawLine(QLineF(sample.left(), y, sample.right() + 1, y));
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(placed[i].label, Qt::AlignLeft | Qt::AlignVCenter, entry.label);
    }
}
