#include "main.h"

#include <QWidget>

bool applicationMain(const HostServices& host) {
  if (!host.window) return false;
  auto* root = new QWidget(host.window);
  root->setObjectName(QStringLiteral("operations-app"));
  host.window->setCentralWidget(root);
  return true;
}
