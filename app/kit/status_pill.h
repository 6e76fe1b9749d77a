#pragma once

#include <QPainter>
#include <QWidget>

#include <optional>

#include "kit/theme.h"

namespace components {

// A chip of the tone's colours with a dot and the status label.
class StatusPill : public QWidget {
  Q_OBJECT
 public:
  explicit StatusPill(const QString& code, std::optional<QString> label = std::nullopt,
                      std::optional<Tone> tone = std::nullopt, QWidget* parent = nullptr);
  void set(const QString& code, std::optional<QString> label = std::nullopt, std::optional<Tone> tone = std::nullopt);
  QString text() const { return text_; }
  Tone tone() const { return tone_; }
  // Paints a pill into box (vertically centred, as wide as the text needs at most); for
  // table cells and other painted views. Returns the box the pill took.
  static QRectF paint(QPainter& painter, const QRectF& box, const QString& text, Tone tone);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString text_;
  Tone tone_ = Tone::neutral;
};

}  // namespace components
