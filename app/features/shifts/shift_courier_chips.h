#pragma once
// The courier lines of a shift slot card, painted in one widget (a week holds hundreds): a
// status dot, the name and the extension badge; the tooltip names the status.

#include <QList>
#include <QSize>
#include <QString>
#include <QWidget>

// The courier lines of a slot card, painted in one widget (a week holds hundreds): a
// status dot, the name and the extension badge; the tooltip names the status.
class ShiftCourierChips : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kLineHeight = 18;
  struct Chip {
    QColor dot;
    QString name;
    QString badge;
    QString tip;
    friend bool operator==(const Chip&, const Chip&) = default;
  };
  explicit ShiftCourierChips(QWidget* parent = nullptr);
  void setChips(QList<Chip> chips);
  const QList<Chip>& chips() const { return chips_; }
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  bool event(QEvent* e) override;

 private:
  QList<Chip> chips_;
};
