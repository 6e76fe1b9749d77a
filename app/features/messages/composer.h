#pragma once
// The text field and send button under a conversation (the messages desk, the order
// detail's restaurant conversation and the courier chat).

#include <QPlainTextEdit>
#include <QString>
#include <QWidget>

#include <functional>

class QPushButton;

// The text field and round send button. Enter alone sends; Shift+Enter and the other
// combinations edit as usual. The field never holds more than maxLength characters.
class Composer : public QWidget {
  Q_OBJECT
 public:
  Composer(int maxLength, const QString& hint, const QString& sendTooltip, std::function<void()> onSend,
           QWidget* parent = nullptr);
  QPlainTextEdit* editor() const { return editor_; }
  QPushButton* sendButton() const { return send_; }
  QString text() const { return editor_->toPlainText(); }
  void setText(const QString& text);
  void setWritable(bool writable);
  void setBusy(bool busy);
  void setMaxLength(int maxLength) { maxLength_ = maxLength; }
  int maxLength() const { return maxLength_; }
  bool busy() const { return busy_; }

 signals:
  void textChanged(const QString& text);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void trySend();
  void sync();
  QPlainTextEdit* editor_;
  QPushButton* send_;
  std::function<void()> onSend_;
  int maxLength_;
  bool writable_ = true;
  bool busy_ = false;
};
