#pragma once
// The frame of the two large account dialogs ("RESTORANLA HESAP", "KURYEYLE HESAP"):
// overline and title, the way out to the account summary, the close button, the
// dialog's own period chips and the body built for the chosen period. And the layout
// both account details share: the account card beside the lists from 900 px on, the card
// above a 520 px lists panel below that.

#include "core/async.h"
#include "domain/statement_period.h"
#include "kit/forms/statement_period_chips.h"

#include <QDialog>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class Workspace;

class AccountDialogFrame : public QWidget {
  Q_OBJECT
 public:
  // The body is asked for once and then told about each new period.
  struct Body {
    QWidget* view = nullptr;
    std::function<void(const StatementPeriod&)> setPeriod;
  };
  using BodyBuilder = std::function<Body(const StatementPeriod&)>;

  AccountDialogFrame(const QString& title, const QString& overline, std::function<void()> onOpenSummary,
                     BodyBuilder body, Clock* clock = nullptr, QWidget* parent = nullptr);
  const StatementPeriod& period() const { return period_; }
  QWidget* body() const { return body_.view; }
  void setPeriod(const StatementPeriod& period);
  // "Hesap Özeti'nde aç": closes the dialog, then runs the summary action.
  void openSummary();

 signals:
  void closeRequested();

 private:
  StatementPeriod period_;
  std::function<void()> onOpenSummary_;
  Body body_;
  StatementPeriodChips* chips_;
};

namespace account_frame {
// Opens the frame in a modal dialog 24 px inside the window, at most 1180 by 780 px;
// completes when it closes.
Task<void> openAccountDialog(QWidget* context, AccountDialogFrame* frame);
}  // namespace account_frame

// Card and lists of one account, side by side or stacked by the width given.
class AccountSplit : public QWidget {
  Q_OBJECT
 public:
  AccountSplit(QWidget* card, QWidget* lists, QWidget* parent = nullptr);
  bool sideBySide() const { return sideBySide_; }
  // The card's place in this view.
  QRect cardGeometry() const;
  QRect listsGeometry() const;
  void relayout();

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* card_;
  QWidget* lists_;
  QScrollArea* outer_;
  QWidget* canvas_;
  QScrollArea* cardScroll_;
  bool sideBySide_ = false;
};
