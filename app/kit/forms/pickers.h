#pragma once
// The pickers the forms wait on: a day, a time of day, a range of days and a map point.
// They sit behind one small interface so tests answer them directly (as a user would)
// instead of clicking through modal dialogs; the program uses the desktop dialogs below.
//
// Every picker completes with none when the user closes it without a choice.

#include "core/async.h"
#include "core/data.h"
#include "domain/statement_period.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QString>
#include <QTime>

#include <functional>
#include <optional>

class QCalendarWidget;
class QLabel;
class QPushButton;
class Workspace;

namespace forms {

struct DateRangeOptions {
  QString helpText;
  QDate first;  // first selectable day
  QDate last;   // last selectable day
  std::optional<DateRange> initial;
};

class Pickers {
 public:
  virtual ~Pickers() = default;
  virtual Task<std::optional<QDate>> pickDate(QWidget* context, QDate initial, QDate first, QDate last);
  virtual Task<std::optional<QTime>> pickTime(QWidget* context, QTime initial);
  virtual Task<std::optional<DateRange>> pickDateRange(QWidget* context, const DateRangeOptions& options);
  // The location picker: the map's own picker when one is registered (and a workspace is
  // given), else a form that asks for the coordinates.
  virtual Task<std::optional<data::Point>> pickMapPoint(QWidget* context, Workspace* workspace,
                                                        std::optional<data::Point> start,
                                                        const QString& title = QStringLiteral("Konum Seç"));
};

// The map's point picker, registered by the program's frame (the kit knows no map).
using MapPointPicker = std::function<Task<std::optional<data::Point>>(QWidget*, Workspace&, std::optional<data::Point>,
                                                                      const QString&)>;
void setMapPointPicker(MapPointPicker picker);

// The process-wide pickers (the desktop ones unless a test set others).
Pickers& pickers();

// The range picker over the days up to today in Istanbul (as `now` tells it), from
// 1 January three years back; none when cancelled.
Task<std::optional<DateRange>> pickDays(QWidget* context, const QDateTime& now, const std::optional<DateRange>& range);
// nullptr: back to the desktop pickers. Not owned.
void setPickers(Pickers* pickers);

// Our own range picker: one month calendar; the first click starts a range, the second
// ends it (a click before the start starts again). The help text and the first and
// last selectable day are parameters, so other screens reuse it with their own.
class DateRangePicker : public QDialog {
  Q_OBJECT
 public:
  DateRangePicker(const DateRangeOptions& options, QWidget* parent = nullptr);
  std::optional<DateRange> range() const;
  // The same as a click on a day of the calendar.
  void pick(QDate day);
  QCalendarWidget* calendar() const { return calendar_; }

 private:
  void sync();
  DateRangeOptions options_;
  QDate start_;
  QDate end_;
  QCalendarWidget* calendar_;
  QLabel* summary_;
  QPushButton* save_;
};

}  // namespace forms
