#pragma once
// The body of a message in a conversation's bubble.

#include <QSize>
#include <QString>
#include <QTextEdit>
#include <QWidget>

// The body of a message: plain text that wraps at word boundaries and, inside a word longer
// than the line, anywhere; selectable, and as tall as its text at the width it is given
// (its own width never grows with the text, so it keeps inside its bubble).
class MessageText : public QTextEdit {
  Q_OBJECT
 public:
  explicit MessageText(const QString& text, QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const { return toPlainText(); }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  // The conversation scrolls, never the body.
  void wheelEvent(QWheelEvent* event) override;

 private:
  // The widest line unwrapped (-1: not measured since the text or font changed), and the
  // last width asked for with its height.
  mutable int idealWidth_ = -1;
  mutable int hintWidth_ = -1;
  mutable int hintHeight_ = 0;
};
