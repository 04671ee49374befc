// What the History window's line charts draw, without widgets: a recorded
// series cut down to what a plot of a given width can show, and broken
// into unbroken stretches, since a chart line would join the two sides of
// a gap; and a series' value at a moment, for the readout under the
// pointer.
//
// A point's x is its time in milliseconds since 1970 UTC (the time axis'
// own scale); its y the value, NaN where the device did not answer or the
// line breaks.
#pragma once

#include "history_reader.h"
#include "local_day.h"

#include <QList>
#include <QPointF>

#include <optional>

using PlotPoints = QList<QPointF>;

// At most two points per bucket: a bucket is 1/buckets of the time from the
// first point to the last, and keeps its lowest and highest value (in the
// order they came), so that a peak between two pixels is still drawn. A
// NaN stays where it is, as a break; points on either side of it are
// never joined into one bucket. Points that already fit in two per bucket
// come back as they are.
PlotPoints DecimateMinMax(const PlotPoints &points, int buckets);

// The same line with fewer points: within a run of points at one value,
// only the first and the last. A night of no solar power is two points,
// not one for every pixel, and so is a grid voltage that holds for an hour.
PlotPoints DropFlatRuns(const PlotPoints &points);

// The stretches between breaks, each at least one point long.
QList<PlotPoints> SplitAtGaps(const PlotPoints &points);

// The stretches a plot `pixels` wide draws of the series within `visible`,
// with a point on either side beyond it so that the lines run to its
// edges: a bucket of two pixels keeps its lowest and highest value, so a
// point a pixel at most, and flat runs as their two ends. A line a pixel
// wide still shows every peak, a minute row's lowest and highest as well;
// drawing it costs by the point.
QList<PlotPoints> PlotSegments(const HistorySeries &series, UtcSpan visible, int pixels);

// The value the series held at a moment: the last point at or before it,
// as long as that is no break and, for the series' last point, as long as
// the moment is within three of its last spacings (beyond that the device
// has not been heard of yet). Nothing before the first point.
std::optional<double> ValueAt(const HistorySeries &series, qint64 utcMs);
