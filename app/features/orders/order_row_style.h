#pragma once
// The style helpers the order row, the readiness countdown, the courier arrival and the
// courier picker share (inside app/features/orders only): the colours of the order lists,
// the one-line and elided labels, and the style sheets set only when they differ.

#include "domain/order_sheet.h"

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

class QToolButton;

namespace order_row_style {

extern const QColor kSelection;
extern const QColor kDanger;
extern const QColor kSuccess;
extern const QColor kWarning;
extern const QColor kNeutral;
extern const QColor kBrandGreen;

// The colour of a readiness tone.
QColor toneColor(TimingTone tone);

// A plain-text label of one line that never asks for width.
QLabel* oneLine(const QString& text, QWidget* parent, QColor color, int px, int weight = QFont::Normal);

// A style sheet set only when it differs (setting one polishes the widget again).
void setSheet(QWidget* w, const QString& sheet);

void styleText(QLabel* l, QColor color, int px, int weight, bool underline = false);

// A label that cuts its text with an ellipsis instead of growing.
class ElidedLabel : public QLabel {
 public:
  ElidedLabel(const QString& text, QWidget* parent);
  const QString& fullText() const { return full_; }
  void setFullText(const QString& text);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void elide();
  QString full_;
};

ElidedLabel* elided(const QString& text, QWidget* parent, QColor color, int px, int weight = QFont::Normal,
                    bool underline = false);

}  // namespace order_row_style
