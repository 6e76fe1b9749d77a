#pragma once
// The download's progress in the update views: a thin bar of the fraction, or the brand
// loader while the fraction is unknown.

#include <QSize>
#include <QWidget>

#include <optional>

namespace velmora_loader {
class VelmoraLoader;
}

// A thin bar of the download fraction, or the brand loader when the fraction is unknown.
class UpdateProgress : public QWidget {
  Q_OBJECT
 public:
  explicit UpdateProgress(QWidget* parent = nullptr);
  void setFraction(std::optional<double> fraction);
  std::optional<double> fraction() const { return fraction_; }
  // The thickness of the bar (4 unless set).
  void setBarHeight(int height) {
    barHeight_ = height;
    update();
  }
  QSize sizeHint() const override { return QSize(160, 22); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<double> fraction_;
  int barHeight_ = 4;
  velmora_loader::VelmoraLoader* loader_;
};
