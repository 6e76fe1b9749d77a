#pragma once
// The texts one part of a window draws itself, each with the ink it is drawn in: what a
// user reads in a label, a button or a part that paints its text (a table's cells, a
// status pill), and in which colour. The part alone is rendered (its children not).

#include "support/drawn_texts.h"

namespace velmora::test {

// The texts `part` draws itself (not its children) at its present size, with their ink;
// runs of white space left out.
inline QList<DrawnText> drawnInks(QWidget* part) {
  if (part->width() <= 0 || part->height() <= 0) return {};
  TextRecorder device(part->size());
  part->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
  QList<DrawnText> out;
  for (const DrawnText& run : device.runs())
    if (!run.text.trimmed().isEmpty()) out.append(run);
  return out;
}

}  // namespace velmora::test
