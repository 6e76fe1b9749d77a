#pragma once
// The 32 px one-letter button laid over maps ("F" filter, "O", "H", "K"): white with a
// grey border and a blue letter; active: filled blue with a white letter; warning: amber.

#include <QAbstractButton>

#include <functional>

class MapLetterButton : public QAbstractButton {
  Q_OBJECT
 public:
  // Starts plain (neither active nor warning); setActive and setWarning change its look.
  MapLetterButton(const QString& letter, const QString& tooltip, std::function<void()> onTap = {},
                  QWidget* parent = nullptr);
  void setActive(bool active);
  void setWarning(bool warning);
  bool isActive() const { return active_; }
  bool isWarning() const { return warning_; }
  // The letter's colour of the current look.
  QColor ink() const;
  QSize sizeHint() const override { return {32, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool active_ = false;
  bool warning_ = false;
  std::function<void()> onTap_;
};
