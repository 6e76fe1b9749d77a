#include "kit/forms/statement_parts.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/url_launcher.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/filter_tabs.h"
#include "kit/kept_rows.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;
using theme::TextStyle;

namespace {
const QString kCustom = QStringLiteral("CUSTOM");
}  // namespace

// ---- statement_parts -------------------------------------------------------------------------

namespace statement_parts {

QColor toneInk(Tone tone) {
  if (tone == Tone::neutral) return theme::color(theme::ink);
  return theme::toneStrong(tone);
}

PlainCell cellMoney(std::int64_t kurus, QColor color, bool strong) {
  return PlainCell{statement_words::equationMoney(kurus),
                   color.isValid() ? color : theme::color(kurus == 0 ? theme::faintInk : theme::ink), strong, true, false};
}

PlainCell cellText(const QString& text, QColor color, bool strong) {
  return PlainCell{text, color.isValid() ? color : theme::color(theme::ink), strong, false, true};
}

PlainCell cellCount(std::int64_t count) {
  return PlainCell{QString::number(count), theme::color(theme::ink), false, true, false};
}

Task<void> openStatementExcel(QWidget* context, Api& api, const json::object& body) {
  QPointer<QWidget> guard(context);
  Promise<void> done;
  const QString base = api.baseUrl();
  api.mutate(QStringLiteral("/statements/exports"), body, QStringLiteral("POST"))
      .then(nullptr, [guard, done, base](const Task<json::value>& reply) mutable {
        try {
          const QString path = data::textOf(data::member(data::obj(reply.get()), "path"));
          const QUrl url(base + path, QUrl::StrictMode);
          if (!url.isValid() || url.scheme().isEmpty()) throw api::failure(QStringLiteral("Excel bağlantısı açılamadı."));
          const bool opened = url_launcher::current().openUrl(url);
          if (!opened && guard) components::notice(guard, QStringLiteral("Excel bağlantısı açılamadı."), true);
        } catch (...) {
          if (guard) components::notice(guard, api::friendlyError(std::current_exception()), true);
        }
        done.resolve();
      });
  return done.task();
}

}  // namespace statement_parts

// ---- MoneyTile -------------------------------------------------------------------------------

MoneyTile::MoneyTile(const QString& key, const QString& label, const QString& value, const QString& caption,
                     Tone tone, const QString& icon, std::function<void()> onTap, QWidget* parent)
    : QFrame(parent), tone_(tone), onTap_(std::move(onTap)) {
  setObjectName(key);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  if (onTap_) setCursor(Qt::PointingHandCursor);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(14, 12, 14, 12);
  column->setSpacing(4);
  auto* top = new QHBoxLayout;
  top->setSpacing(6);
  if (!icon.isEmpty()) {
    auto* mark = new QLabel(this);
    mark->setPixmap(theme::iconPixmap(icon, theme::color(theme::mutedInk), 16));
    top->addWidget(mark);
  }
  auto* title = components::makeLabel(label, TextStyle::small, this, theme::color(theme::mutedInk));
  title->setObjectName(key + QStringLiteral("-label"));
  title->setMinimumWidth(0);
  title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  top->addWidget(title, 1);
  if (onTap_) {
    auto* chevron = new QLabel(this);
    chevron->setPixmap(theme::iconPixmap(QStringLiteral("chevron_right"), theme::color(theme::mutedInk), 16));
    top->addWidget(chevron);
  }
  column->addLayout(top);
  value_ = new QLabel(this);
  value_->setObjectName(key + QStringLiteral("-value"));
  value_->setTextFormat(Qt::PlainText);
  value_->setMinimumWidth(0);
  value_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  column->addWidget(value_);
  caption_ = components::makeLabel(QString(), TextStyle::small, this, theme::color(theme::mutedInk));
  caption_->setObjectName(key + QStringLiteral("-caption"));
  caption_->setWordWrap(true);
  caption_->setMaximumHeight(QFontMetrics(caption_->font()).lineSpacing() * 2 + 2);
  column->addWidget(caption_);
  column->addStretch(1);
  set(value, caption, tone);
}

void MoneyTile::set(const QString& value, const QString& caption, Tone tone) {
  tone_ = tone;
  value_->setProperty("fullText", value);
  caption_->setText(caption);
  caption_->setVisible(!caption.isEmpty());
  QPalette palette = value_->palette();
  palette.setColor(QPalette::WindowText, statement_parts::toneInk(tone));
  value_->setPalette(palette);
  fitValue();
  update();
}

QString MoneyTile::valueText() const { return value_->property("fullText").toString(); }

QSize MoneyTile::minimumSizeHint() const { return QSize(60, QFrame::minimumSizeHint().height()); }

void MoneyTile::fitValue() {
  // 22 pt bold, scaled down to fit rather than wrapped or cut.
  QFont font = theme::font(TextStyle::pageTitle, 700);
  font.setPixelSize(22);
  const QString text = valueText();
  const int available = std::max(40, value_->width() > 0 ? value_->width() : width() - 28);
  const int natural = QFontMetrics(font).horizontalAdvance(text);
  if (natural > available && natural > 0) {
    font.setPixelSize(std::max(10, static_cast<int>(22.0 * available / natural)));
  }
  value_->setFont(font);
  value_->setText(text);
}

void MoneyTile::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  fitValue();
}

void MoneyTile::mouseReleaseEvent(QMouseEvent* event) {
  if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap_();
}

void MoneyTile::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  p.fillPath(path, theme::color(theme::white));
  const QColor border = tone_ == Tone::neutral || tone_ == Tone::brand ? theme::color(theme::line)
                                                                        : [this] {
                                                                            QColor c = theme::toneStrong(tone_);
                                                                            c.setAlphaF(0.35);
                                                                            return c;
                                                                          }();
  p.setPen(border);
  p.drawPath(path);
}

// ---- MoneyTiles ------------------------------------------------------------------------------

MoneyTiles::MoneyTiles(QList<QWidget*> tiles, int minTileWidth, QWidget* parent)
    : QWidget(parent), tiles_(std::move(tiles)), minTileWidth_(minTileWidth) {
  setObjectName(QStringLiteral("money-tiles"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(0, 0, 0, 0);
  grid_->setSpacing(8);
  for (QWidget* tile : std::as_const(tiles_)) tile->setParent(this);
  arrange(width() > 0 ? width() : minTileWidth_ * static_cast<int>(tiles_.size()));
}

void MoneyTiles::arrange(int width) {
  const int count = static_cast<int>(tiles_.size());
  if (count == 0) return;
  const int perRow = width >= count * minTileWidth_ ? count : std::min(2, count);
  if (perRow == perRow_) return;
  perRow_ = perRow;
  for (QWidget* tile : std::as_const(tiles_)) grid_->removeWidget(tile);
  for (int c = 0; c < count; ++c) grid_->setColumnStretch(c, 0);
  for (int i = 0; i < count; ++i) grid_->addWidget(tiles_[i], i / perRow, i % perRow);
  // Equal columns, so a lone last tile keeps the width of the tiles above it.
  for (int c = 0; c < perRow; ++c) {
    grid_->setColumnStretch(c, 1);
    grid_->setColumnMinimumWidth(c, 0);
  }
}

void MoneyTiles::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  arrange(width());
}

// ---- AmountLine ------------------------------------------------------------------------------

AmountLine::AmountLine(const QString& key, const QString& label, std::int64_t amountKurus, bool balance,
                       const QString& note, QColor color, QWidget* parent)
    : QWidget(parent) {
  setObjectName(key);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 4, 0, 4);
  row->setSpacing(12);
  auto* left = new QVBoxLayout;
  left->setSpacing(2);
  label_ = components::makeLabel(QString(), TextStyle::body, this);
  label_->setWordWrap(true);
  left->addWidget(label_);
  note_ = components::makeLabel(QString(), TextStyle::small, this, theme::color(theme::mutedInk));
  note_->setObjectName(key + QStringLiteral("-note"));
  note_->setWordWrap(true);
  left->addWidget(note_);
  row->addLayout(left, 1);
  amount_ = components::makeLabel(QString(), TextStyle::body, this);
  amount_->setObjectName(key + QStringLiteral("-amount"));
  row->addWidget(amount_, 0, Qt::AlignTop | Qt::AlignRight);
  set(label, amountKurus, balance, note, color);
}

void AmountLine::set(const QString& label, std::int64_t amountKurus, bool balance, const QString& note, QColor color) {
  const TextStyle style = balance ? TextStyle::bodyStrong : TextStyle::body;
  label_->setText(label);
  theme::applyTextStyle(label_, style);
  note_->setText(note);
  note_->setVisible(!note.isEmpty());
  amount_->setText(statement_words::equationMoney(amountKurus));
  theme::applyTextStyle(amount_, style, color);
}

// ---- EquationLines ---------------------------------------------------------------------------

EquationLines::EquationLines(const QList<SettlementLine>& lines, const QString& keyPrefix, Note note, QWidget* parent)
    : QWidget(parent), prefix_(keyPrefix) {
  setObjectName(keyPrefix + QStringLiteral("lines"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(2);
  set(lines, note);
}

void EquationLines::set(const QList<SettlementLine>& lines, const Note& note) {
  // A balance line after the first has a divider above it; both are kept by the line's key.
  struct Item {
    QString id;
    const SettlementLine* line;  // none for a divider
  };
  QList<Item> items;
  outline_.clear();
  for (int i = 0; i < lines.size(); ++i) {
    if (lines[i].balance && i > 0) {
      items.append({QStringLiteral("divider ") + lines[i].key, nullptr});
      outline_ << QStringLiteral("divider");
    }
    items.append({QStringLiteral("line ") + lines[i].key, &lines[i]});
    outline_ << lines[i].key;
  }
  kept_rows::keep(
      column_, items_, items, [](const Item& item) { return item.id; },
      [this](const Item& item) -> QWidget* {
        if (item.line) return new AmountLine(prefix_ + item.line->key, QString(), 0, false, QString(), QColor(), this);
        auto* divider = new QFrame(this);
        divider->setObjectName(QStringLiteral("equation-divider"));
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme::css(theme::line)));
        return divider;
      },
      [&note](QWidget* widget, const Item& item) {
        if (!item.line) return;
        const SettlementLine& line = *item.line;
        static_cast<AmountLine*>(widget)->set(line.label, line.amountKurus, line.balance,
                                              note ? note(line.key).value_or(QString()) : QString());
      });
}

AmountLine* EquationLines::line(const QString& key) const {
  return static_cast<AmountLine*>(items_.value(QStringLiteral("line ") + key));
}

// ---- MoneySentence ---------------------------------------------------------------------------

MoneySentence::MoneySentence(const QString& key, const QString& text, Tone tone, TextStyle style, QWidget* parent)
    : QLabel(parent), style_(style) {
  setObjectName(key);
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  theme::applyTextStyle(this, style_);
  set(text, tone);
}

// The font stays as made (a card may have sized it); only the text and its ink change.
void MoneySentence::set(const QString& text, Tone tone) {
  setText(text);
  const QColor ink = statement_parts::toneInk(tone);
  QPalette p = palette();
  p.setColor(QPalette::WindowText, ink);
  p.setColor(QPalette::Text, ink);
  setPalette(p);
}

// ---- PlainTable ------------------------------------------------------------------------------

class PlainTableRow : public QWidget {
 public:
  // The header row (its labels the column titles) or a row of cells, one label per column.
  PlainTableRow(const QList<PlainColumn>& columns, bool header, QWidget* parent)
      : QWidget(parent), header_(header) {
    if (header) {
      setFixedHeight(30);
    } else {
      setMinimumHeight(40);
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 12, 1);
    row->setSpacing(10);
    for (const PlainColumn& column : columns) {
      auto* slot = new QWidget(this);
      slot->setMinimumWidth(0);
      slot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      auto* slotLayout = new QHBoxLayout(slot);
      slotLayout->setContentsMargins(0, 0, 0, 0);
      auto* label = new QLabel(slot);
      label->setTextFormat(Qt::PlainText);
      label->setMinimumWidth(0);
      label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
      slotLayout->addWidget(label, 1, (column.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      row->addWidget(slot, std::max(1, column.flex));
      labels_ << label;
      if (header) {
        label->setText(column.label);
        QFont f = theme::font(TextStyle::label);
        f.setPixelSize(12);
        f.setWeight(QFont::DemiBold);
        theme::applyTextStyle(label, TextStyle::label, theme::color(theme::mutedInk));
        label->setFont(f);
        label->setAlignment((column.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      }
    }
    shown_.resize(labels_.size());
  }

  // Sets the row's cells (cells beyond the columns are not shown) and its click.
  void set(const PlainRow& row) {
    onTap_ = row.onTap;
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    for (int i = 0; i < labels_.size(); ++i) {
      const PlainCell cell = row.cells.value(i);
      if (filled_ && cell == shown_[i]) continue;
      shown_[i] = cell;
      QLabel* label = labels_[i];
      label->setText(cell.text);
      theme::applyTextStyle(label, cell.strong ? TextStyle::bodyStrong : TextStyle::body,
                            cell.color.isValid() ? cell.color : theme::color(theme::ink));
      label->setAlignment((cell.right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
      label->setProperty("fullText", cell.tip ? QVariant(cell.text) : QVariant());
      label->setToolTip(cell.tip ? components::plainToolTip(cell.text) : QString());
    }
    filled_ = true;
  }

  QLabel* label(int column) const { return labels_.value(column); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    if (header_) p.fillRect(rect(), theme::color(theme::fieldFill));
    p.fillRect(QRect(0, height() - 1, width(), 1), theme::color(theme::line));
  }
  void mouseReleaseEvent(QMouseEvent* event) override {
    if (!onTap_ || event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
    // Through a copy: the click may give the table new rows, and this row a new click.
    const std::function<void()> tap = onTap_;
    tap();
  }

 private:
  std::function<void()> onTap_;
  bool header_;
  QList<QLabel*> labels_;
  QList<PlainCell> shown_;
  bool filled_ = false;
};

PlainTable::PlainTable(QList<PlainColumn> columns, QList<PlainRow> rows, const QString& emptyText, QWidget* parent)
    : QWidget(parent), columns_(std::move(columns)) {
  setObjectName(QStringLiteral("plain-table"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  column_->setSpacing(0);
  header_ = new PlainTableRow(columns_, true, this);
  header_->setObjectName(QStringLiteral("plain-table-header"));
  column_->addWidget(header_);
  empty_ = components::makeLabel(emptyText, TextStyle::small, this, theme::color(theme::mutedInk));
  empty_->setObjectName(QStringLiteral("plain-table-empty"));
  empty_->setContentsMargins(12, 12, 12, 12);
  column_->addWidget(empty_);
  setRows(rows);
}

void PlainTable::setRows(const QList<PlainRow>& rows) {
  // A row without a key, or with one already taken, is kept by its place instead.
  QList<QPair<QString, const PlainRow*>> keyed;
  QSet<QString> taken;
  for (int i = 0; i < rows.size(); ++i) {
    QString id = rows[i].key;
    if (id.isEmpty() || taken.contains(id)) id += QLatin1Char('#') + QString::number(i);
    taken.insert(id);
    keyed.append({id, &rows[i]});
  }
  order_.clear();
  kept_rows::keep(
      column_, rows_, keyed, [](const auto& k) { return k.first; },
      [this](const auto& k) {
        auto* row = new PlainTableRow(columns_, false, this);
        row->setObjectName(k.second->key);
        return row;
      },
      [this](PlainTableRow* row, const auto& k) {
        row->set(*k.second);
        order_ << k.first;
      },
      1);
  header_->setVisible(!rows_.isEmpty());
  empty_->setVisible(rows_.isEmpty());
}

QLabel* PlainTable::cell(const QString& key, int column) const {
  const PlainTableRow* row = rows_.value(key);
  return row ? row->label(column) : nullptr;
}

// ---- AccountActions --------------------------------------------------------------------------

AccountActions::AccountActions(QList<AccountAction> items, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("account-actions"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  for (const AccountAction& item : items) {
    auto* button = components::makeButton(item.label, QStringLiteral("outlined"), this);
    button->setObjectName(item.key);
    button->setIcon(theme::icon(item.icon, theme::color(theme::ink)));
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding-left: 14px; }"));
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const auto action = item.action;
    connect(button, &QPushButton::clicked, this, [action] {
      if (action) action();
    });
    column->addWidget(button);
  }
}

// ---- StatementPeriodChips --------------------------------------------------------------------

StatementPeriodChips::StatementPeriodChips(StatementPeriod period, std::function<void(const StatementPeriod&)> onChanged,
                                           const QString& keyPrefix, QWidget* parent, Clock* clock)
    : QWidget(parent),
      period_(std::move(period)),
      onChanged_(std::move(onChanged)),
      prefix_(keyPrefix),
      clock_(clock ? *clock : systemClock()) {
  setObjectName(keyPrefix + QStringLiteral("chips"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  tabs_ = new components::FilterTabs({}, QVariant(), [this](const QVariant& v) { choose(v.toString()); }, false, this);
  row->addWidget(tabs_);
  row->addStretch(1);
  sync();
}

void StatementPeriodChips::setPeriod(const StatementPeriod& period) {
  period_ = period;
  sync();
}

void StatementPeriodChips::sync() {
  QList<components::FilterTabItem> items;
  for (const auto& [code, label] : StatementPeriod::table()) {
    const QString shown = code == kCustom && period_.period == kCustom ? period_.label() : label;
    items.append({std::nullopt, prefix_ + code, shown, code});
  }
  tabs_->setItems(items);
  tabs_->setValue(period_.period);
}

forms::DateRangeOptions StatementPeriodChips::pickerOptions(QDate today, const std::optional<forms::DateRange>& initial) {
  forms::DateRangeOptions options;
  options.helpText = QStringLiteral("Tarih aralığı seçin");
  options.first = QDate(today.year() - 3, 1, 1);
  options.last = today;
  options.initial = initial;
  return options;
}

void StatementPeriodChips::choose(const QString& code) {
  if (code == kCustom) {
    _pick();
    return;
  }
  if (onChanged_) onChanged_(StatementPeriod{code, std::nullopt});
}

void StatementPeriodChips::_pick() {
  const QDate today = clock_.now().toLocalTime().date();
  const std::optional<forms::DateRange> initial =
      period_.period == kCustom ? period_.range : std::optional<forms::DateRange>();
  forms::pickers()
      .pickDateRange(this, pickerOptions(today, initial))
      .then(this, [this](const Task<std::optional<forms::DateRange>>& picked) {
        if (!picked.isOk() || !picked.get()) return;
        const forms::DateRange range = *picked.get();
        if (auto error = statement_period::statementRangeError(range)) {
          components::notice(this, *error, true);
          return;
        }
        if (onChanged_) onChanged_(StatementPeriod{kCustom, range});
      });
}

// ---- StatementExcelButton --------------------------------------------------------------------

StatementExcelButton::StatementExcelButton(const QString& key, Api& api, std::function<json::object()> body,
                                           const QString& tooltip, QWidget* parent)
    : QPushButton(parent), api_(api), body_(std::move(body)) {
  setObjectName(key);
  setProperty("variant", QStringLiteral("filled"));
  setCursor(Qt::PointingHandCursor);
  if (!tooltip.isEmpty()) setToolTip(components::plainToolTip(tooltip));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 0, 14, 0);
  row->setSpacing(6);
  auto* icon = new QLabel(this);
  icon->setPixmap(theme::iconPixmap(QStringLiteral("table"), theme::color(theme::white), 18));
  row->addWidget(icon);
  label_ = new components::BusyLabel(QStringLiteral("Excel indir"), false, QColor(theme::white), 18, this);
  theme::applyTextStyle(label_->label(), TextStyle::button, theme::color(theme::white));
  row->addWidget(label_);
  setMinimumWidth(label_->sizeHint().width() + 18 + 6 + 28);
  connect(this, &QPushButton::clicked, this, &StatementExcelButton::run);
}

void StatementExcelButton::run() {
  if (busy_) return;
  busy_ = true;
  setEnabled(false);
  label_->setBusy(true);
  statement_parts::openStatementExcel(this, api_, body_ ? body_() : json::object{})
      .then(this, [this](const Task<void>&) {
        busy_ = false;
        setEnabled(true);
        label_->setBusy(false);
      });
}
