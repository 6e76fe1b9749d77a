#pragma once
// The illustrated help of the automatic-dispatch settings: the help records read from the
// contracts asset's guide, the help dialog with its two schematic pictures, the round "?"
// button other settings screens reuse, the time-window help, and the scene painter (a
// list of shapes in a 100 by 64 drawing space).

#include "core/async.h"

#include <boost/json.hpp>

#include <QAbstractButton>
#include <QDialog>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPainter;

// One schematic picture: the example value and the shapes in drawing order.
struct H3HelpScene {
  QString value;
  std::vector<boost::json::object> shapes;
  static H3HelpScene from(const boost::json::value& json);
};

// The help of one setting.
struct H3DispatchHelp {
  QString more;
  QString less;
  H3HelpScene moreScene;
  H3HelpScene lessScene;
};

struct H3WindowsHelp {
  QString title;
  QStringList lines;
};

namespace h3_dispatch_help {

std::optional<H3DispatchHelp> h3DispatchHelpFor(const QString& key);
// {more heading, less heading}: "Artınca" and "Azalınca" when the guide has none.
std::pair<QString, QString> h3DispatchHelpHeadings();
std::optional<H3WindowsHelp> h3DispatchWindowsHelp();
// Shows the help dialog of a setting; completes when it closes (at once without help).
Task<void> showH3DispatchHelp(QWidget* context, const QString& key, const QString& title);
Task<void> showH3DispatchWindowsHelp(QWidget* context);

}  // namespace h3_dispatch_help

// Draws scenes. Sizes are drawing units; dashes are walked along each contour in drawing
// units (a pen's own dash pattern would count in pen widths).
class H3HelpPainter {
 public:
  static constexpr double kWidth = 100.0;
  static constexpr double kHeight = 64.0;
  explicit H3HelpPainter(const H3HelpScene* scene) : scene_(scene) {}
  void paint(QPainter& painter, const QSizeF& size) const;
  // The pieces of a path walked contour by contour: dashes of `dash` separated by gaps of
  // `gap`, the last piece cut at the contour's end.
  static QPainterPath dashed(const QPainterPath& path, double dash, double gap);
  // The shape kinds the painter draws.
  static const QStringList& kinds();

 private:
  const H3HelpScene* scene_;
};

// The picture of a scene at the aspect ratio 100:64, clipped to rounded corners.
class H3HelpPicture : public QWidget {
  Q_OBJECT
 public:
  explicit H3HelpPicture(H3HelpScene scene, QWidget* parent = nullptr);
  const H3HelpScene& scene() const { return scene_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override { return {258, heightForWidth(258)}; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  H3HelpScene scene_;
};

// The round 20 px "?" button.
class H3DispatchHelpButton : public QAbstractButton {
  Q_OBJECT
 public:
  H3DispatchHelpButton(const QString& label, std::function<void()> onTap, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {20, 20}; }

 protected:
  void paintEvent(QPaintEvent*) override;
};

class H3DispatchHelpDialog : public QDialog {
  Q_OBJECT
 public:
  H3DispatchHelpDialog(const QString& key, const QString& title, const H3DispatchHelp& help, QWidget* parent = nullptr);
};
