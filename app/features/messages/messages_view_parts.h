#pragma once
// The small pieces the messages screen and the messages side panel share (inside
// app/features/messages only): the thin rules between their columns and the key of the
// desk's selected thread.

#include "features/messages/message_desk.h"
#include "features/messages/threads.h"

#include <QFrame>
#include <QString>

namespace messages_view_parts {

inline QFrame* rule(Qt::Orientation orientation, QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
  if (orientation == Qt::Vertical) line->setFixedWidth(1);
  return line;
}

inline QString selectionKey(const MessageDesk& desk) {
  if (!desk.selected()) return {};
  return QString::number(desk.selectedKind()) + QLatin1Char('-') +
         ThreadRef{desk.selectedKind(), *desk.selected()}.id();
}

}  // namespace messages_view_parts
