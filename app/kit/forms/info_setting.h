#pragma once
// A read-only row of the settings lists.

#include <QString>
#include <QWidget>

class QLabel;

// A read-only value.
class InfoSetting : public QWidget {
  Q_OBJECT
 public:
  InfoSetting(const QString& key, const QString& label, const QString& text, QWidget* help = nullptr,
              QWidget* parent = nullptr);
  void setText(const QString& text);

 private:
  QLabel* text_;
};
