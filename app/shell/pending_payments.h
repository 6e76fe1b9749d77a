#pragma once
// The banner of money entries whose sending the service has not confirmed: one row per
// entry of the payment outbox with a button to send it again. Takes no space while
// nothing is pending and nothing went wrong.

#include "core/async.h"

#include <boost/json.hpp>

#include <QFrame>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QPushButton;
class QVBoxLayout;
class Timer;
class Workspace;

class PendingPayments : public QFrame {
  Q_OBJECT
 public:
  static constexpr qint64 kPollMs = 5'000;
  static constexpr int kMaxHeight = 180;

  explicit PendingPayments(Workspace& workspace, QWidget* parent = nullptr);
  ~PendingPayments() override;

  const boost::json::array& entries() const { return entries_; }
  const std::optional<QString>& error() const { return error_; }
  bool busy() const { return busy_; }
  // The retry buttons, in the order of entries().
  const QList<QPushButton*>& retryButtons() const { return buttons_; }
  // The text of an entry's row (name, " · ", amount and the note after two blanks).
  QString rowText(const boost::json::object& entry) const;

  Task<void> load();
  Task<void> retry(const boost::json::object& entry);

  QSize sizeHint() const override;
  // The height the band asks for: its content, at most kMaxHeight (the rest scrolls).
  int wantedHeight() const;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // The content's layout settling later (new rows, names, a wrapped sentence) fits the band again.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct EntryRow {
    QWidget* row = nullptr;
    QLabel* name = nullptr;
    QLabel* note = nullptr;
    QPushButton* button = nullptr;
    boost::json::object entry;
  };
  static QString entryKey(const boost::json::object& entry);
  EntryRow makeRow(const QString& key);
  void sync();
  void syncNames();
  void fitHeight();
  // Before `going` (a part of the band, or the band) hides or turns disabled while it holds
  // the focus: the focus goes back where it was before it came into the band.
  void handBackFocus(const QWidget* going);
  QString accountName(const QString& path) const;

  Workspace& workspace_;
  boost::json::array entries_;
  std::optional<QString> error_;
  bool busy_ = false;
  Timer* pollTimer_ = nullptr;

  QWidget* content_ = nullptr;
  QLabel* error_label_ = nullptr;
  QList<QLabel*> names_;
  QWidget* rows_ = nullptr;
  QVBoxLayout* rowsLayout_ = nullptr;
  QList<QPushButton*> buttons_;
  QHash<QString, EntryRow> rowsByKey_;
  boost::json::array shown_;
  QPointer<QWidget> focusBefore_;  // where the focus was before it came into the band
};
