#pragma once
// The texts a widget draws when it is painted, in the order drawn, each with the ink it is
// drawn in: what a user reads in the parts of a view that paint their text themselves (the
// cells of a table) rather than hold it in labels, and in which colour. The widget is
// rendered onto a device that keeps each text run with the painter's pen and draws nothing.

#include <QColor>
#include <QList>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace velmora::test {

struct DrawnText {
  QString text;
  QColor ink;
};

class TextRecorder : public QPaintDevice {
 public:
  explicit TextRecorder(QSize size) : size_(size) {}
  QPaintEngine* paintEngine() const override { return &engine_; }
  const QList<DrawnText>& runs() const { return engine_.runs; }
  QStringList texts() const {
    QStringList out;
    for (const DrawnText& run : engine_.runs) out << run.text;
    return out;
  }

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
    void drawTextItem(const QPointF&, const QTextItem& item) override { runs.append({item.text(), pen}); }
    Type type() const override { return QPaintEngine::User; }
    QColor pen;
    QList<DrawnText> runs;
  };
  mutable Engine engine_;
  QSize size_;
};

// The texts the widget (with its children) draws at its present size.
inline QStringList drawnTexts(QWidget* widget) {
  TextRecorder device(widget->size());
  widget->render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
  return device.texts();
}

}  // namespace velmora::test
