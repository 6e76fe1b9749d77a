#pragma once
// SidePanel: the one resizable side panel. A white column docked to the left or right edge
// of its host, with a resize strip on its inner edge (ResizeHandle), Esc to close, an
// optional shadow when it lies over the page and an optional grip to move it to the other
// edge (MoveGrip). The host keeps the width and the side and calls setWidth()/setSide() when
// they change.
// PanelHeader: the header row of side panels and detail views.

#include <QList>
#include <QPoint>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <functional>

class QLabel;

enum class PanelSide { left, right };
// "PanelSide." followed by the value name.
QString panelSideName(PanelSide side);

namespace side_panel_detail {

// The strip's line and the grip's colour change over this time.
inline constexpr int kHoverFadeMs = 120;

class MoveGrip;
class ResizeHandle;

}  // namespace side_panel_detail

class SidePanel : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void(double)> onResize;
    std::function<void()> onResizeEnd;
    std::function<void()> onClose;
    std::function<void(QPoint)> onMove;       // optional
    std::function<void(QPoint)> onMoveEnd;    // optional; the grip shows only with it
    std::function<void()> onSwapSide;         // optional
    std::function<void()> onMoveCancel;       // optional: a drag the system cancelled
  };

  SidePanel(QWidget* child, double width, double minWidth, double maxWidth, PanelSide side, bool floating,
            Callbacks callbacks, QWidget* parent = nullptr);

  // The host's rebuild: a new width or side from the host.
  void setWidth(double width);
  void setSide(PanelSide side);
  void setFloating(bool floating);
  double panelWidth() const { return width_; }
  PanelSide side() const { return side_; }
  double minWidth() const { return minWidth_; }
  double maxWidth() const { return maxWidth_; }
  QWidget* child() const { return child_; }
  side_panel_detail::ResizeHandle* resizeHandle() const { return handle_; }
  side_panel_detail::MoveGrip* moveGrip() const { return grip_; }

  // One step of a resize drag by dx (positive to the right): the clamped new width.
  double resizedWidth(double dx) const;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent*) override;
  void keyPressEvent(QKeyEvent*) override;

 private:
  void place();

  QWidget* child_;
  double width_;
  double minWidth_;
  double maxWidth_;
  PanelSide side_;
  bool floating_ = false;
  Callbacks callbacks_;
  side_panel_detail::ResizeHandle* handle_;
  side_panel_detail::MoveGrip* grip_ = nullptr;
};

class PanelHeader : public QWidget {
  Q_OBJECT
 public:
  PanelHeader(QWidget* title, const QString& overline = QString(), QWidget* leading = nullptr,
              const QString& subtitle = QString(), QList<QWidget*> actions = {}, QWidget* parent = nullptr);
  // A title given as text (one line, cut with an ellipsis).
  PanelHeader(const QString& title, const QString& overline = QString(), QWidget* leading = nullptr,
              const QString& subtitle = QString(), QList<QWidget*> actions = {}, QWidget* parent = nullptr);
  void setSubtitle(const QString& subtitle);
  // Changes a title given as text (a title widget of the caller's keeps its own text).
  void setTitle(const QString& title);
  // 52 high at least, and never lower than its lines need: a panel short of room takes it
  // from what lies below the header, never from the title.
  QSize sizeHint() const override {
    QSize s = QWidget::sizeHint();
    s.setHeight(std::max(s.height(), 52));
    return s;
  }
  QSize minimumSizeHint() const override {
    QSize s = QWidget::minimumSizeHint();
    s.setHeight(std::max(s.height(), 52));
    return s;
  }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void build(QWidget* title, const QString& overline, QWidget* leading, const QString& subtitle,
             const QList<QWidget*>& actions);
  QLabel* subtitle_ = nullptr;
  QLabel* textTitle_ = nullptr;
};
