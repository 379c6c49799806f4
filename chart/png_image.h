#pragma once
// A chart's picture as PNG bytes, written here rather than through
// QImageWriter: that one tries all five row filters on every row and loads
// every image format plugin first, which took 15 ms of a small chart's 41.
// Each row is stored unfiltered and the whole is deflated at a low level:
// a chart is mostly long runs of one colour, which that packs well.

#include <QByteArray>
#include <QImage>

namespace qh::chart {

// 8-bit RGB, no alpha. The picture's memory is reused for the rows (so it
// is taken, and no second copy of it is held); any format is converted first.
QByteArray PngBytes(QImage image);

}  // namespace qh::chart
