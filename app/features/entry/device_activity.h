#pragma once
// Tells the service whether the signed-in window is in use on this device: "OPEN" when
// the shell opens and whenever the window is shown again, "CLOSE" when it is hidden or
// minimised. A sign-out disposes the scope without a "CLOSE".

#include <QPointer>
#include <QWidget>

class Api;

class DeviceActivityScope : public QWidget {
  Q_OBJECT
 public:
  // Shows `child` unchanged (takes ownership).
  DeviceActivityScope(Api& api, QWidget* child, QWidget* parent = nullptr);
  ~DeviceActivityScope() override;

  QWidget* child() const { return child_; }
  bool isOpen() const { return open_; }

  void _show();
  void _hide();
  void _send(const QString& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attach();

  Api& api_;
  QWidget* child_;
  QPointer<QWidget> watched_;
  bool open_ = false;
};
