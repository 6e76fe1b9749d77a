#pragma once
// The animated brand mark shown wherever the program waits. All loaders on screen are
// driven by one shared ticker (LoaderTicker) running on the injected clock, so fifty
// loaders cost one timer, and tests move them with a ManualClock.

#include <QColor>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

namespace velmora_loader {

// Displacement of one part of the mark at a moment of the loop.
struct MarkPose {
  double dx = 0;
  double dy = 0;
  double rotation = 0;  // degrees, about the part's own centre
  double scale = 1;
};

inline constexpr int loopMs = 1600;

// Parses the outline text of one part (absolute M, H, V, C, Z). Throws
// std::invalid_argument when a number comes before any command.
QPainterPath parseMarkPath(const QString& text);
// The part's wave (0..1) for loop value t and phase offset.
double loaderWave(double t, double offset);
// The part's pose ("outer", "middle", "inner") for loop value t.
MarkPose loaderPose(const QString& part, double t);

struct MarkPart {
  QString name;
  QPainterPath path;
  QColor color;
  double offset;
};
// The three parts in painting order, parsed once per process on first use.
const std::vector<MarkPart>& markPaths();

// Paints the mark into the square of side min(w, h) at rect's top-left; with a loop value
// the parts take their poses, without one they stand at rest. A valid colour paints every
// part in it.
void paintMark(QPainter& painter, const QRectF& rect, std::optional<double> loopValue, const QColor& color = QColor());

// The mark at `size`, announced as `label` to assistive technology.
class VelmoraLoader : public QWidget {
  Q_OBJECT
 public:
  explicit VelmoraLoader(int size = 28, const QString& label = QStringLiteral("Yükleniyor"), QColor color = QColor(),
                         QWidget* parent = nullptr);
  ~VelmoraLoader() override;
  void setColor(const QColor& color);
  QColor color() const { return color_; }
  int loaderSize() const { return size_; }
  QSize sizeHint() const override { return QSize(size_, size_); }
  int paints() const { return paints_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  int size_;
  QColor color_;
  int paints_ = 0;
};

// A loader of `size` centred in the space it is given.
class VelmoraLoadingView : public QWidget {
  Q_OBJECT
 public:
  explicit VelmoraLoadingView(int size = 48, QWidget* parent = nullptr);
  VelmoraLoader* loader() const { return loader_; }

 private:
  VelmoraLoader* loader_;
};

}  // namespace velmora_loader
