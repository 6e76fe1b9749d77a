#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>

class QPushButton;

namespace components {

// The one way a screen shows a failure in place.
class ErrorLine : public QWidget {
  Q_OBJECT
 public:
  explicit ErrorLine(const QString& message, std::function<void()> onRetry = {}, bool centered = false,
                     QWidget* parent = nullptr);
  void setMessage(const QString& message);
  void setOnRetry(std::function<void()> onRetry);
  QString message() const;
  QLabel* messageLabel() const { return message_; }
  QPushButton* retryButton() const { return retry_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fitCentered();
  // The widest the centred form sets its sentence before wrapping it.
  static constexpr int kCenteredTextWidth = 420;
  QLabel* message_;
  QPushButton* retry_;
  std::function<void()> onRetry_;
  bool centered_ = false;
};

}  // namespace components
