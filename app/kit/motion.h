#pragma once
// The program's small movements: fades and hover transitions, stepped on the injected
// clock (so tests drive them) and skipped when the platform asks for reduced motion.

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class Clock;
class Timer;

namespace motion {

// Whether the platform asks for reduced motion (the system's "show animations" setting).
bool platformReducedMotion();

// A value that moves from where it stands to a target over a duration, repainting its
// owner at every step. Lives as the owner's child.
class Tween : public QObject {
  Q_OBJECT
 public:
  Tween(QWidget* owner, Clock& clock, double value = 0.0);
  double value() const { return value_; }
  double target() const { return to_; }
  bool running() const;
  // Starts a move to `target` over `ms` (at once with reduced motion or ms <= 0).
  void animateTo(double target, int ms, std::function<void()> done = {});
  // Jumps to `value` and stops any move.
  void set(double value);

  static constexpr int kFrameMs = 16;

 signals:
  void stepped(double value);

 private:
  void step();
  QPointer<QWidget> owner_;
  Clock& clock_;
  Timer* timer_ = nullptr;
  double value_;
  double from_ = 0;
  double to_ = 0;
  qint64 start_ = 0;
  int duration_ = 0;
  std::function<void()> done_;
};

// Fades a widget's opacity to `to` over `ms` with an opacity effect, then runs `done`. A
// fade to fully opaque removes the effect at its end, so the widget draws as before.
void fade(QWidget* widget, double from, double to, int ms, Clock& clock, std::function<void()> done = {});

}  // namespace motion
