#pragma once
// The one-line bar that stands in for a hidden work list and shows it again when pressed.

#include <QString>
#include <QWidget>

class LiveView;
class QLabel;

namespace live {

class HiddenListBar : public QWidget {
  Q_OBJECT
 public:
  HiddenListBar(LiveView& page, int index, QWidget* parent = nullptr);
  void sync();
  QString text() const;

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  LiveView& page_;
  int index_;
  QLabel* label_ = nullptr;
  QString shown_;  // the text the label was last elided from, at this width
  int shownWidth_ = -1;
};

}  // namespace live
