#pragma once
// The operations report page "Operasyon Özeti".

#include <QWidget>

class Workspace;

class ReportsView : public QWidget {
  Q_OBJECT
 public:
  explicit ReportsView(Workspace& workspace, QWidget* parent = nullptr);

 private:
  Workspace& workspace_;
};
