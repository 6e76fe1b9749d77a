#pragma once

#include <QLabel>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QPushButton;

namespace components {

// The one way a screen shows a failure in place. The centred form stands in the middle of
// its place, 24 inside its edges; where that is too narrow for the sentence and "Tekrar
// dene" side by side, the button stands under the sentence, which takes the whole width.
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
  // The widest the centred form's row of the sentence and its button is.
  static constexpr int kCenteredRowWidth = 520;
  QBoxLayout* row_;
  QLabel* message_;
  QPushButton* retry_;
  std::function<void()> onRetry_;
  bool centered_ = false;
};

}  // namespace components
