// The strip chart of the Qt view: traces, gaps, set-point lines and end labels drawn by Qt Charts.
#pragma once

#include <QWidget>

#include "model.h"

namespace ui::qtview {

// Series of the chart, named so that a reader (and a test) can tell them apart:
// "trace N" for each unbroken run of trace N (a gap starts a new one), "line N.M" for line M of
// trace N, "end N" for the point at trace N's newest value. Their texts (the newest value, a set
// point's name and value) are text items of the chart whose data(0) is the series' name; labels
// that would cover each other are moved apart vertically within the plot.
// The series follow the model when the event loop next runs, once for any number of changes.
QWidget* MakeStripChart(QWidget* parent);
void SyncStripChart(QWidget* body, const Control& control);

}  // namespace ui::qtview
