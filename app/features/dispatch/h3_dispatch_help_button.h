#pragma once
// The help button of a setting, which the settings screens place after its label.

#include <QAbstractButton>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>

// The round 20 px "?" button.
class H3DispatchHelpButton : public QAbstractButton {
  Q_OBJECT
 public:
  H3DispatchHelpButton(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {20, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};
