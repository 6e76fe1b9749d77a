#pragma once
// The shared parts of every money screen: the statement period with its label, query and
// body forms; the period chips with our own date-range picker and its limit of 366 days;
// the date texts of statements; the money tiles, amount and equation lines, sentences,
// the plain table with its cells, the account actions; and the spreadsheet download.
// The Turkish wording of amounts and sentences comes from domain/statement_words.h, the
// period and the date texts from domain/statement_period.h.
//
// The views are built by their screens and updated in place through their setters;
// only StatementExcelButton keeps a state of its own (its busy flag).

#include "core/async.h"
#include "domain/statement_period.h"
#include "domain/statement_words.h"
#include "kit/forms/pickers.h"
#include "kit/theme.h"

#include <boost/json.hpp>

#include <QColor>
#include <QDate>
#include <QFrame>
#include <QHash>
#include <QLabel>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class Api;
class Clock;
class QGridLayout;
class QVBoxLayout;
namespace components {
class BusyLabel;
class FilterTabs;
}  // namespace components

// One cell of a PlainTable row, described by what it shows: the table keeps a label per
// cell and sets these on it.
struct PlainCell {
  QString text;
  QColor color;        // the ink when not valid
  bool strong = false;
  bool right = false;  // amounts and counts stand right in their slot
  bool tip = false;    // the text is also the tooltip
  friend bool operator==(const PlainCell&, const PlainCell&) = default;
};

namespace statement_parts {

// The text colour of a money figure in a tone (ink for neutral, else the strong colour).
QColor toneInk(Tone tone);

// Cells of a PlainTable row: an amount (right, faint at zero), a text (its full text as
// the tooltip, since a narrow column cuts it) and a count (right).
PlainCell cellMoney(std::int64_t kurus, QColor color = QColor(), bool strong = false);
PlainCell cellText(const QString& text, QColor color = QColor(), bool strong = false);
PlainCell cellCount(std::int64_t count);

// Posts the body to "/statements/exports" and opens the returned address (API base URL
// followed by the reply's `path`) through the URL launcher. Failures become a red
// notice over the context while it is shown. Never fails to its caller.
Task<void> openStatementExcel(QWidget* context, Api& api, const boost::json::object& body);

}  // namespace statement_parts

class MoneyTile : public QFrame {
  Q_OBJECT
 public:
  MoneyTile(const QString& key, const QString& label, const QString& value, const QString& caption, Tone tone,
            const QString& icon = QString(), std::function<void()> onTap = {}, QWidget* parent = nullptr);
  void set(const QString& value, const QString& caption, Tone tone);
  QString valueText() const;
  QLabel* valueLabel() const { return value_; }
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  void fitValue();
  Tone tone_;
  std::function<void()> onTap_;
  QLabel* value_;
  QLabel* caption_;
};

class MoneyTiles : public QWidget {
  Q_OBJECT
 public:
  MoneyTiles(QList<QWidget*> tiles, int minTileWidth, QWidget* parent = nullptr);
  int perRow() const { return perRow_; }
  bool hasHeightForWidth() const override { return true; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void arrange(int width);
  QList<QWidget*> tiles_;
  int minTileWidth_;
  int perRow_ = 0;
  QGridLayout* grid_;
};

class AmountLine : public QWidget {
  Q_OBJECT
 public:
  AmountLine(const QString& key, const QString& label, std::int64_t amountKurus, bool balance,
             const QString& note = QString(), QColor color = QColor(), QWidget* parent = nullptr);
  // Shows other figures in the same labels.
  void set(const QString& label, std::int64_t amountKurus, bool balance, const QString& note = QString(),
           QColor color = QColor());

 private:
  QLabel* label_;
  QLabel* amount_;
  QLabel* note_;
};

class EquationLines : public QWidget {
  Q_OBJECT
 public:
  using Note = std::function<std::optional<QString>(const QString&)>;
  EquationLines(const QList<SettlementLine>& lines, const QString& keyPrefix, Note note = {}, QWidget* parent = nullptr);
  // Follows other lines in place: a line is kept by its key.
  void set(const QList<SettlementLine>& lines, const Note& note = {});
  // The keys of the lines and "divider" entries, top to bottom.
  QStringList outline() const { return outline_; }
  AmountLine* line(const QString& key) const;

 private:
  QString prefix_;
  QVBoxLayout* column_;
  QHash<QString, QWidget*> items_;  // "line " or "divider " + the line's key
  QStringList outline_;
};

class MoneySentence : public QLabel {
  Q_OBJECT
 public:
  MoneySentence(const QString& key, const QString& text, Tone tone,
                theme::TextStyle style = theme::TextStyle::body, QWidget* parent = nullptr);
  void set(const QString& text, Tone tone);

 private:
  theme::TextStyle style_;
};

struct PlainColumn {
  QString label;
  int flex = 1;
  bool right = false;
};

// A row of a PlainTable: its cells, its key (the record's id, also the row widget's
// object name) and what a click on it does.
struct PlainRow {
  QList<PlainCell> cells;
  QString key;
  std::function<void()> onTap;
};

class PlainTableRow;

// A small table of text cells under a header, or its empty text without rows. setRows
// follows the rows in place: a row's widget and cell labels are kept by its key and only
// their texts, looks and click change; rows whose key is gone are dropped, new ones made.
class PlainTable : public QWidget {
  Q_OBJECT
 public:
  PlainTable(QList<PlainColumn> columns, QList<PlainRow> rows, const QString& emptyText, QWidget* parent = nullptr);
  void setRows(const QList<PlainRow>& rows);
  int rowCount() const { return static_cast<int>(order_.size()); }
  // The label of a cell of the row with this key; none for an unknown row or column.
  QLabel* cell(const QString& key, int column) const;

 private:
  QList<PlainColumn> columns_;
  QVBoxLayout* column_;
  QWidget* header_;
  QLabel* empty_;
  QHash<QString, PlainTableRow*> rows_;
  QStringList order_;  // the row ids, top to bottom
};

struct AccountAction {
  QString key;
  QString label;
  QString icon;
  std::function<void()> action;
};

class AccountActions : public QWidget {
  Q_OBJECT
 public:
  explicit AccountActions(QList<AccountAction> items, QWidget* parent = nullptr);
};

// The period chips of a money screen. "Tarih seç" opens the range picker (also when a
// custom range is already shown); any other chip reports its period at once, also when
// it is already the selected one.
class StatementPeriodChips : public QWidget {
  Q_OBJECT
 public:
  StatementPeriodChips(StatementPeriod period, std::function<void(const StatementPeriod&)> onChanged,
                       const QString& keyPrefix, QWidget* parent = nullptr, Clock* clock = nullptr);
  void setPeriod(const StatementPeriod& period);
  const StatementPeriod& period() const { return period_; }
  components::FilterTabs* tabs() const { return tabs_; }
  // The picker's bounds as of `today`: 1 January three years back to today.
  static forms::DateRangeOptions pickerOptions(QDate today, const std::optional<forms::DateRange>& initial);
  void choose(const QString& code);

 private:
  void _pick();
  void sync();
  StatementPeriod period_;
  std::function<void(const StatementPeriod&)> onChanged_;
  QString prefix_;
  Clock& clock_;
  components::FilterTabs* tabs_;
};

class StatementExcelButton : public QPushButton {
  Q_OBJECT
 public:
  StatementExcelButton(const QString& key, Api& api, std::function<boost::json::object()> body,
                       const QString& tooltip = QString(), QWidget* parent = nullptr);
  bool busy() const { return busy_; }
  void run();

 private:
  Api& api_;
  std::function<boost::json::object()> body_;
  bool busy_ = false;
  components::BusyLabel* label_;
};
