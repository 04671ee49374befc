#include "picture_box.h"

#include <QEvent>
#include <QHash>
#include <QPainter>

namespace {

// The same artwork is shown again and again: put each on white once.
QPixmap onWhite(const QPixmap &pixmap)
{
    static QHash<qint64, QPixmap> cache;
    const auto found = cache.constFind(pixmap.cacheKey());
    if (found != cache.constEnd())
        return found.value();
    QPixmap flat(pixmap.size());
    flat.setDevicePixelRatio(pixmap.devicePixelRatio());
    flat.fill(Qt::white);
    QPainter(&flat).drawPixmap(0, 0, pixmap);
    cache.insert(pixmap.cacheKey(), flat);
    return flat;
}

} // namespace

PictureBox::PictureBox(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureBox::setPixmap(const QPixmap &pixmap)
{
    if (pixmap.cacheKey() == m_given.cacheKey())
        return;
    m_given = pixmap;
    m_shown = pixmap.isNull() ? QPixmap() : onWhite(pixmap);
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Disabled: the picture tells nothing of the device, and is shown faint.
    if (!isEnabled() || m_shown.isNull() || m_shown.deviceIndependentSize().toSize() != size())
        painter.fillRect(rect(), Qt::white);
    if (!isEnabled())
        painter.setOpacity(0.3);
    painter.drawPixmap(0, 0, m_shown);
}

void PictureBox::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}
