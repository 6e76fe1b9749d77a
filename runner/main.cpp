#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QMainWindow window;
  window.setWindowTitle(QStringLiteral("Velmora Operasyon"));
  window.resize(1280, 720);
  window.move(10, 10);
  window.show();
  return app.exec();
}
