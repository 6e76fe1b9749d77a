#pragma once

#include <QFrame>
#include <QLabel>
#include <QWidget>

#include <functional>

#include "kit/theme.h"

namespace components {

class AppIconButton;

// What an InlineBanner carries besides its text and tone.
struct InlineBannerOptions {
  QString icon;                   // the tone's icon when empty
  QWidget* trailing = nullptr;    // a control at the line's end
  std::function<void()> onClose;  // when set, a close button runs it
  bool flat = false;              // drawn without its tinted box
};

class InlineBanner : public QFrame {
  Q_OBJECT
 public:
  explicit InlineBanner(const QString& text, Tone tone, QWidget* parent = nullptr);
  InlineBanner(const QString& text, Tone tone, InlineBannerOptions options, QWidget* parent = nullptr);
  void setText(const QString& text);
  void setTone(Tone tone);
  // Name of the icon shown (the given one, else the tone's).
  QString iconName() const;
  AppIconButton* closeButton() const { return close_; }
  static QString iconForTone(Tone tone);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void sync();
  QString text_;
  Tone tone_;
  QString givenIcon_;
  bool flat_;
  QLabel* icon_;
  QLabel* label_;
  AppIconButton* close_ = nullptr;
  std::function<void()> onClose_;
};

}  // namespace components
