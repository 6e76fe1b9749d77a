#pragma once
// The split export button of the operations report: "Excel'e aktar" and a menu with
// "CSV olarak kaydet".

#include <QWidget>

#include <functional>

class QToolButton;

// The split export button: "Excel'e aktar" and a menu with "CSV olarak kaydet".
class ExportButton : public QWidget {
  Q_OBJECT
 public:
  ExportButton(std::function<void()> onExcel, std::function<void()> onCsv, QWidget* parent = nullptr);
  QToolButton* more() const { return more_; }

 private:
  QToolButton* more_;
};
