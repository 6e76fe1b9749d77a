#pragma once
// The 32 px one-letter button laid over maps ("F" filter, "O", "H", "K"): white with a
// grey border and a blue letter; active: filled blue with a white letter; warning: amber.

#include <QAbstractButton>

#include <functional>

class MapLetterButton : public QAbstractButton {
  Q_OBJECT
 public:
  MapLetterButton(const QString& letter, const QString& tooltip, bool active = false, bool warning = false,
                  std::function<void()> onTap = {}, QWidget* parent = nullptr);
  void setActive(bool active);
  void setWarning(bool warning);
  void setOnTap(std::function<void()> onTap);
  bool isActive() const { return active_; }
  bool isWarning() const { return warning_; }
  // The letter's colour of the current look.
  QColor ink() const;
  QSize sizeHint() const override { return {32, 32}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  bool active_;
  bool warning_;
  std::function<void()> onTap_;
};
