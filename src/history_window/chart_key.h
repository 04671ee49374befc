// The key of a chart, drawn beside it rather than by the chart: each entry a
// sample of the line as the chart draws it (its colour and its dashes), or a
// box of a bar's colour, and its label whole. Entries flow into as many rows
// as the width asks; a label is never cut short, so that two long names
// that begin alike never end as the same "Cabin …".
//
//   auto *key = new ChartKey;
//   key->setEntries({{"Roof solar", solidPen}, {"Roof output", dashedPen}});
#pragma once

#include <QBrush>
#include <QList>
#include <QPen>
#include <QRect>
#include <QString>
#include <QWidget>

class ChartKey : public QWidget
{
    Q_OBJECT
public:
    struct Entry
    {
        QString label;
        // A line sample in this pen; for a box, its outline.
        QPen pen;
        // A box filled with this; none for a line.
        QBrush box = Qt::NoBrush;
    };

    explicit ChartKey(QWidget *parent = nullptr);

    void setEntries(const QList<Entry> &entries);
    const QList<Entry> &entries() const { return m_entries; }

    // Where each entry is drawn at the widget's width: its sample, and its
    // label beside it.
    struct Placed
    {
        QRect sample;
        QRect label;
    };
    QList<Placed> placed() const { return placedAt(width()); }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<Placed> placedAt(int width) const;

    QList<Entry> m_entries;
};
