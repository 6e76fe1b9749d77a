#pragma once

#include <QLabel>
#include <QWidget>

namespace velmora_loader {
class VelmoraLoader;
}

namespace components {

// A button's label with the brand loader over it while busy; the label keeps its place.
class BusyLabel : public QWidget {
  Q_OBJECT
 public:
  explicit BusyLabel(const QString& label, bool busy = false, QColor color = QColor(), int size = 18,
                     QWidget* parent = nullptr);
  void setBusy(bool busy);
  bool isBusy() const { return busy_; }
  QLabel* label() const { return label_; }
  velmora_loader::VelmoraLoader* loader() const { return loader_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QLabel* label_;
  velmora_loader::VelmoraLoader* loader_;
  bool busy_ = false;
};

}  // namespace components
