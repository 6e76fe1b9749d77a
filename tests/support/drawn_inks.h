#pragma once
// The texts one part of a window draws itself, each with the ink it is drawn in: what a
// user reads in a label, a button or a part that paints its text (a table's cells, a
// status pill), and in which colour. The part alone is rendered (its children not) onto
// a device that keeps each text run with the painter's pen and draws nothing.

#include <QColor>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QString>
#include <QWidget>

namespace velmora::test {

struct DrawnText {
  QString text;
  QColor ink;
};

class InkRecorder : public QPaintDevice {
 public:
  explicit InkRecorder(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const QList<DrawnText>& texts() const { return engine_.texts; }

 protected:
  int metric(PaintDeviceMetric metric) const override {
    switch (metric) {
      case PdmWidth: return size_.width();
      case PdmHeight: return size_.height();
      case PdmWidthMM: return size_.width() * 254 / 960;
      case PdmHeightMM: return size_.height() * 254 / 960;
      case PdmNumColors: return 0x7fffffff;
      case PdmDepth: return 32;
      case PdmDpiX:
      case PdmDpiY:
      case PdmPhysicalDpiX:
      case PdmPhysicalDpiY: return 96;
      case PdmDevicePixelRatio: return 1;
      case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
      default: return QPaintDevice::metric(metric);
    }
  }

 private:
  struct Engine : QPaintEngine {
    Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
    bool begin(QPaintDevice*) override {
      pen = QColor(Qt::black);
      return true;
    }
    bool end() override { return true; }
    void updateState(const QPaintEngineState& state) override {
      if (state.state() & QPaintEngine::DirtyPen) pen = state.pen().color();
    }
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF&, const QTextItem& item) override {
      if (!item.text().trimmed().isEmpty()) texts.append({item.text(), pen});
    }
    Type type() const override { return QPaintEngine::User; }
    QColor pen;
    QList<DrawnText> texts;
  };
  mutable Engine engine_;
  QSize size_;
};

// The texts `part` draws itself (not its children) at its present size, with their ink.
inline QList<DrawnText> drawnInks(QWidget* part) {
  if (part->width() <= 0 || part->height() <= 0) return {};
  InkRecorder device(part->size());
  part->render(&device, QPoint(), QRegion(), QWidget::RenderFlags());
  return device.texts();
}

}  // namespace velmora::test
