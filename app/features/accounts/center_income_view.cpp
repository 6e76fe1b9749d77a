/*
 * Shows the centre's own money for one period, filled from a single read of "/statements/center".
 * The constructor builds the labels, tiles, tables and cards once; each reply then goes through
 * present(), which overwrites them in place. period_ is shared by the request, the spreadsheet
 * body, the tooltip and the keys. A chip or a day row only reports a new period through onPeriod_;
 * period_ itself changes in setPeriod(). Both setPeriod() and reload() work by giving the
 * ResourceView a different reload key.
 */
#include "features/accounts/center_income_view.h"

#include "core/api.h"
#include "core/contracts.h"
#include "core/data.h"
#include "core/kurus.h"
#include "core/workspace.h"
#include "domain/statement_words.h"
#include "features/accounts/account_tables.h"
#include "features/accounts/sales_words.h"
#include "kit/app_icon_button.h"
#include "kit/buttons.h"
#include "kit/forms/money_sentence.h"
#include "kit/forms/money_tile.h"
#include "kit/forms/money_tiles.h"
#include "kit/forms/plain_table.h"
#include "kit/forms/statement_excel_button.h"
#include "kit/forms/statement_parts.h"
#include "kit/forms/statement_period_chips.h"
#include "kit/inline_banner.h"
#include "kit/page_heading.h"
#include "kit/plain_text.h"
#include "kit/resource_view.h"
#include "kit/section_card.h"
#include "kit/style_role.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>

namespace json = boost::json;
using theme::TextStyle;

namespace {

// Compared with the width of content_ inside the scroll area, not with the window; a width of
// exactly 1000 already counts as wide.
constexpr int kWideContent = 1000;
// Counts the rows really shown: a restaurant without a fee is skipped before this limit is tested.
constexpr int kTopRestaurants = 8;

// For plain counts. Money is read with figure() instead, because its result can also say that
// there is no figure.
qint64 num(const json::value& record, std::string_view key) { return data::integer(data::member(record, key)); }
// A kuruş figure: none beyond the 64-bit range.
using account_tables::figure;
QString txt(const json::value& record, std::string_view key) { return data::textOf(data::member(record, key)); }

// Takes an empty amount too, so the result of figure() can be passed straight in without a test by
// the caller.
QString money(const kurus::Amount& kurus) { return statement_words::statementMoney(kurus); }

}  // namespace

QString CenterIncomeView::excelTooltip(const StatementPeriod& period) {
  return QStringLiteral("Gelir · ") + period.label() + QStringLiteral(" (Özet, Günler, Restoranlar, Kuryeler)");
}

// Groups by hand with dots, so the result does not depend on the system locale. The sign is kept
// apart while grouping, otherwise -123456 would be seen as seven characters and become
// "-.123.456".
QString CenterIncomeView::_count(qint64 value) {
  QString digits = QString::number(value < 0 ? -value : value);
  // Works from the right, so an inserted dot never shifts a position still to come: 1234567 has 7
  // digits, i = 4 gives "1234.567" and i = 1 gives "1.234.567". With three digits or fewer i
  // starts at 0 or below and nothing is inserted.
  for (int i = digits.size() - 3; i > 0; i -= 3) digits.insert(i, QLatin1Char('.'));
  return value < 0 ? QStringLiteral("-") + digits : digits;
}

// Builds the whole page before any data is there. The order matters at the end: resource_ comes
// last because its callback, present(), writes to nearly every widget made above it.
CenterIncomeView::CenterIncomeView(const StatementPageContext& context, std::function<void()> onRestaurants,
                                   std::function<void()> onCouriers, QWidget* parent)
    : QWidget(parent),
      workspace_(context.workspace),
      period_(context.period),
      onPeriod_(context.onPeriod),
      onRestaurants_(std::move(onRestaurants)),
      onCouriers_(std::move(onCouriers)) {
  setObjectName(QStringLiteral("center-income"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* refresh = new components::AppIconButton(QStringLiteral("refresh"), QStringLiteral("Yenile"), std::nullopt,
                                                [this] { reload(); });
  refresh->setObjectName(QStringLiteral("income-refresh"));
  // The body is put together when the button asks for it and reads period_ at that moment. A
  // period change therefore needs no new button, only a new tooltip.
  excel_ = new StatementExcelButton(
      QStringLiteral("income-excel"), workspace_.api(),
      [this] {
        json::object body{{"kind", "CENTER"}};
        // Copies the period's members next to "kind" in the same object; a period member that was
        // also called "kind" would replace "CENTER".
        for (const auto& member : period_.body()) body[member.key()] = member.value();
        return body;
      },
      excelTooltip(period_));
  // context.tabs may be empty; the heading then gets a null widget in that place.
  column->addWidget(new components::PageHeading(
      QStringLiteral("Hesap Özeti"),
      QStringLiteral("Merkezin kendi parası: restoranlardan hizmet bedeli, kuryelere hak ediş. Gün 04:00'te başlar."),
      {refresh, excel_}, nullptr, context.tabs ? context.tabs() : nullptr));

  // Choosing a chip leaves period_ as it is and only reports the choice. The page follows when
  // setPeriod() is called with the new period.
  chips_ = new StatementPeriodChips(period_, [this](const StatementPeriod& p) { if (onPeriod_) onPeriod_(p); },
                                    QStringLiteral("statement-period-"), nullptr, &workspace_.clock());
  column->addWidget(chips_, 0, Qt::AlignLeft);
  column->addSpacing(12);

  // ---- the content, filled in place from each reply ----
  content_ = new QWidget;
  // Stays the same widget for the life of the page; replies change what its children show, not the
  // children themselves.
  content_->setObjectName(QStringLiteral("income-body"));
  auto* body = new QVBoxLayout(content_);
  body->setContentsMargins(0, 0, 0, 16);
  body->setSpacing(12);

  rangeLine_ = components::makeLabel(QString(), TextStyle::small, content_, theme::color(theme::mutedInk));
  rangeLine_->setObjectName(QStringLiteral("income-range"));
  body->addWidget(rangeLine_);

  auto* sentenceBox = new QFrame(content_);
  sentenceBox->setObjectName(QStringLiteral("income-sentence-box"));
  theme::setRole(sentenceBox, "tile");
  auto* sentenceLayout = new QVBoxLayout(sentenceBox);
  sentenceLayout->setContentsMargins(14, 10, 14, 10);
  sentence_ = new MoneySentence(QStringLiteral("income-sentence"), QString(), Tone::brand, TextStyle::bodyStrong, sentenceBox);
  // Lets the sentence be marked with the mouse and copied.
  sentence_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  sentenceLayout->addWidget(sentence_);
  body->addWidget(sentenceBox);

  // The money tiles start at zero with placeholder captions; present() gives each one its value,
  // caption and tone together.
  fee_ = new MoneyTile(QStringLiteral("income-fee"), QStringLiteral("Hizmet bedeli geliri"), money(0), QString(),
                       Tone::neutral, QStringLiteral("inbox"));
  pay_ = new MoneyTile(QStringLiteral("income-courier-pay"), QStringLiteral("Kurye hak edişi"), money(0), QString(),
                       Tone::neutral, QStringLiteral("two_wheeler"));
  // The caption states the limit of this figure: package credits and other costs are not taken
  // off. present() has to pass the same text again, because set() takes the caption on each call.
  margin_ = new MoneyTile(QStringLiteral("income-margin"), QStringLiteral("Merkeze kalan"), money(0),
                          QStringLiteral("Kontör ve diğer giderler hariç"), Tone::neutral, QStringLiteral("wallet"));
  // Starts with an empty value and not with money(0), since this tile shows a count of credits and
  // no amount.
  credits_ = new MoneyTile(QStringLiteral("income-credits"), QStringLiteral("Kontör"), QString(), QString(),
                           Tone::neutral, QStringLiteral("parcel"));
  body->addWidget(new MoneyTiles({fee_, pay_, margin_, credits_}, 190, content_));

  // "Para nerede?": today's position, whatever the period.
  whereReceivable_ = new MoneyTile(QStringLiteral("where-restaurants-receivable"), QStringLiteral("Restoranlardan alacağınız"),
                                   money(0), QString(), Tone::neutral, QString(), [this] { if (onRestaurants_) onRestaurants_(); });
  // Both restaurant tiles share one callback and both courier tiles the other. Each is tested
  // first, because calling an empty std::function throws.
  wherePayable_ = new MoneyTile(QStringLiteral("where-restaurants-payable"), QStringLiteral("Restoranlara ödeyeceğiniz"),
                                money(0), QString(), Tone::neutral, QString(), [this] { if (onRestaurants_) onRestaurants_(); });
  whereCash_ = new MoneyTile(QStringLiteral("where-couriers-cash"), QStringLiteral("Kuryelerdeki nakit"), money(0),
                             QString(), Tone::neutral, QString(), [this] { if (onCouriers_) onCouriers_(); });
  whereCourierPay_ = new MoneyTile(QStringLiteral("where-couriers-payable"), QStringLiteral("Kuryelere ödenecek hak ediş"),
                                   money(0), QString(), Tone::neutral, QString(), [this] { if (onCouriers_) onCouriers_(); });
  auto* where = new QWidget;
  auto* whereColumn = new QVBoxLayout(where);
  whereColumn->setContentsMargins(0, 0, 0, 0);
  whereColumn->setSpacing(10);
  whereColumn->addWidget(new MoneyTiles({whereReceivable_, wherePayable_, whereCash_, whereCourierPay_}, 200, where));
  auto* toRestaurants = components::makeButton(QStringLiteral("Restoranlarla hesap"), QStringLiteral("text"));
  connect(toRestaurants, &QPushButton::clicked, this, [this] { if (onRestaurants_) onRestaurants_(); });
  overdue_ = new components::InlineBanner(QString(), Tone::danger, {.trailing = toRestaurants});
  overdue_->setObjectName(QStringLiteral("income-overdue"));
  // No reply has reported an overdue account yet. From here on present() decides with each reply
  // whether the banner is seen.
  overdue_->setVisible(false);
  whereColumn->addWidget(overdue_);
  auto* whereCard = new components::SectionCard(QStringLiteral("Para nerede?"), where,
                                                QStringLiteral("Bugünkü durum, seçilen dönemden bağımsız"), {}, 16,
                                                QStringLiteral("wallet"));
  whereCard->setObjectName(QStringLiteral("income-where"));
  body->addWidget(whereCard);

  // present() fills the cells of a day row in this same order, so a column added or moved here
  // needs the same change there.
  days_ = new PlainTable({{QStringLiteral("Gün"), 4, false},
                          {QStringLiteral("Teslimat"), 2, true},
                          {QStringLiteral("Hizmet bedeli"), 3, true},
                          {QStringLiteral("Hak ediş"), 3, true},
                          {QStringLiteral("Kalan"), 3, true}},
                         {}, QStringLiteral("Bu dönemde hizmet bedeli ve hak ediş yok."));
  restaurants_ = new PlainTable({{QStringLiteral("Restoran"), 5, false},
                                 {QStringLiteral("Teslimat"), 2, true},
                                 {QStringLiteral("Hizmet bedeli"), 3, true}},
                                {}, QStringLiteral("Bu dönemde hizmet bedeli yok."));
  daysCard_ = new components::SectionCard(QStringLiteral("Günlere göre"), days_);
  daysCard_->setObjectName(QStringLiteral("income-days"));
  restaurantsCard_ = new components::SectionCard(QStringLiteral("En çok hizmet bedeli getiren restoranlar"), restaurants_);
  restaurantsCard_->setObjectName(QStringLiteral("income-top-restaurants"));
  // A QBoxLayout and not a QVBoxLayout or QHBoxLayout, because arrangeCards() changes its
  // direction while the page is open, without moving the cards to another layout.
  cards_ = new QBoxLayout(QBoxLayout::TopToBottom);
  cards_->setSpacing(12);
  // The days card must be item 0 and the restaurants card item 1: arrangeCards() sets their
  // stretch by these positions.
  cards_->addWidget(daysCard_, 3, Qt::AlignTop);
  cards_->addWidget(restaurantsCard_, 2, Qt::AlignTop);
  body->addLayout(cards_);

  notBilled_ = components::makeLabel(QString(), TextStyle::small, content_, theme::color(theme::mutedInk));
  notBilled_->setObjectName(QStringLiteral("income-not-billed"));
  notBilled_->setWordWrap(true);
  body->addWidget(notBilled_);
  // Takes up the spare height when the content is shorter than the scroll area, so the cards keep
  // their own height at the top.
  body->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("income-content"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content_);
  // Watches content_ itself, since its width also changes when the vertical scroll bar comes or
  // goes, without a resize of the page.
  content_->installEventFilter(this);

  Api& api = workspace_.api();
  // The request reads period_ when it runs, so period_ has to hold the new value before a new key
  // is handed over. The cache key is the query alone, while the reload key also carries the
  // counter; "Yenile" thus changes the second and leaves the first.
  resource_ = new ResourceView(
      workspace_.clock(), ResourceView::Reads::record,
      [this, &api] { return api.request(QStringLiteral("/statements/center?") + period_.query()); }, scroll,
      [this](const json::value& reply, const std::function<void()>&) { present(reply); }, reloadKey(), period_.query(),
      this);
  column->addWidget(resource_, 1);
}

// The counter makes the key differ even when the period does not: a query followed by "|0" becomes
// the same query followed by "|1" after one reload.
QString CenterIncomeView::reloadKey() const {
  return period_.query() + QLatin1Char('|') + QString::number(reloadCount_);
}

// Moves the whole page to another period. An equal period returns at once, so being handed its
// current period starts no further load.
void CenterIncomeView::setPeriod(const StatementPeriod& period) {
  if (period == period_) return;
  period_ = period;
  chips_->setPeriod(period_);
  // The tooltip text was fixed when the button was made, so it has to be replaced; the request
  // body needs nothing, as it reads period_ later.
  excel_->setToolTip(components::plainToolTip(excelTooltip(period_)));
  // The cache key goes first, so that the load started by the new reload key already belongs to
  // the new period.
  resource_->setCacheKey(period_.query());
  resource_->setReloadKey(reloadKey());
}

void CenterIncomeView::reload() {
  // Only grows and is not reset by a period change, so each reload gives a key not used before for
  // that period.
  ++reloadCount_;
  resource_->setReloadKey(reloadKey());
}

// Only looks at the resize and does not consume it: the base class result is returned, so content_
// still handles the event.
bool CenterIncomeView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == content_ && event->type() == QEvent::Resize) arrangeCards();
  return QWidget::eventFilter(watched, event);
}

// Reads the layout's real direction, so it tells what the last arrangeCards() did and not what the
// current width would call for.
bool CenterIncomeView::cardsSideBySide() const { return cards_->direction() == QBoxLayout::LeftToRight; }

// Side by side the stretch shares out the width 3 to 2: at 1000 wide, 988 remain after the gap of
// 12, about 593 and 395 if the cards' minimum widths allow it. When stacked the stretch would act
// on the height instead, so it is set to 0.
void CenterIncomeView::arrangeCards() {
  const bool wide = content_->width() >= kWideContent;
  cards_->setDirection(wide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  cards_->setStretch(0, wide ? 3 : 0);
  cards_->setStretch(1, wide ? 2 : 0);
}

// Writes one reply into the existing widgets. Each part is set or hidden on every call, also when
// its data is empty, because the widgets still hold what the previous period showed.
void CenterIncomeView::present(const json::value& reply) {
  const json::object r = data::obj(reply);
  const json::object income = data::obj(data::member(r, "income"));
  const json::object range = data::obj(data::member(r, "range"));

  // Without a start date there is no range to write, so the line is hidden and leaves no empty
  // row.
  const QString from = txt(range, "fromDate");
  rangeLine_->setText(from.isEmpty() ? QString() : sales::salesRangeText(from, txt(range, "toDate")));
  rangeLine_->setVisible(!from.isEmpty());

  // The period code in the reply wins, as it describes the figures shown; the page's own period
  // only fills in when the reply has none.
  QString code = txt(range, "period");
  if (code.isEmpty()) code = period_.period;
  const json::object words = data::obj(data::member(Contracts::schema("statement"), "CENTER_FINANCE_PERIOD_WORDS"));
  sentence_->set(statement_words::centerIncomeSentence(income, code, words), Tone::brand);

  QStringList feeCaption{QStringLiteral("%1 teslimat").arg(num(income, "deliveryCount"))};
  // (a figure beyond the 64-bit range keeps its clause, with "—")
  if (const kurus::Amount ret = figure(income, "returnFeeKurus"); ret != 0) {
    feeCaption << QStringLiteral("iade bedeli ") + money(ret) + QStringLiteral(" dahil");
  }
  fee_->set(money(figure(income, "feeKurus")), feeCaption.join(QStringLiteral(" · ")), Tone::neutral);

  // The parts stand in the caption and the total on the tile. The total is read as a figure of its
  // own and not added up here.
  QStringList payCaption{QStringLiteral("Teslimat ") + money(figure(income, "earningKurus"))};
  // An empty amount is not equal to 0, so here too the clause stays and shows "—"; only a real
  // zero drops it.
  if (const kurus::Amount extra = figure(income, "extraPayKurus"); extra != 0) {
    payCaption << QStringLiteral("iptal ve iade ") + money(extra);
  }
  pay_->set(money(figure(income, "courierPayKurus")), payCaption.join(QStringLiteral(" · ")), Tone::neutral);

  const kurus::Amount m = figure(income, "marginKurus");
  // (the equation form writes a loss with its minus sign, also the largest that fits; "—"
  // for none)
  const qint64 tone = m.value_or(0);
  // Only the sign chooses the colour: 12500 gives success, -300 gives warning, and both 0 and a
  // missing figure stay neutral.
  margin_->set(statement_words::equationMoney(m), QStringLiteral("Kontör ve diğer giderler hariç"),
               tone > 0   ? Tone::success
               : tone < 0 ? Tone::warning
                          : Tone::neutral);

  const json::object credits = data::obj(data::member(r, "packageCredits"));
  // The kind is tested before as_bool(), which throws on anything but a boolean. A missing or null
  // value therefore counts as limited.
  const bool unlimited = data::member(credits, "unlimited").is_bool() && data::member(credits, "unlimited").as_bool();
  const qint64 remaining = num(credits, "remaining");
  // The red tone needs both conditions: no unlimited days and nothing left. With 0 remaining but
  // unlimited set, the tile stays neutral and its caption counts the unlimited deliveries instead.
  credits_->set(_count(num(credits, "usedCount")) + QStringLiteral(" kullanıldı"),
                unlimited ? QStringLiteral("Sınırsız günler · ") + _count(num(credits, "unlimitedCount")) +
                                QStringLiteral(" teslimat sınırsız")
                          : QStringLiteral("Kalan ") + _count(remaining) + QStringLiteral(" kontör"),
                unlimited || remaining > 0 ? Tone::neutral : Tone::danger);

  const json::object position = data::obj(data::member(r, "position"));
  const json::object rest = data::obj(data::member(position, "restaurants"));
  const json::object couriers = data::obj(data::member(position, "couriers"));
  // The given tone is used only for an amount other than zero. A receivable of 5000 is shown as
  // success, while 0 or a missing figure is neutral, so an empty position does not stand out.
  const auto where = [](MoneyTile* tile, const kurus::Amount& amount, const QString& caption, Tone tone) {
    tile->set(money(amount), caption, amount.value_or(0) != 0 ? tone : Tone::neutral);
  };
  where(whereReceivable_, figure(rest, "receivableKurus"),
        QStringLiteral("%1 restoran").arg(num(rest, "receivableCount")), Tone::success);
  where(wherePayable_, figure(rest, "payableKurus"), QStringLiteral("%1 restoran").arg(num(rest, "payableCount")),
        Tone::warning);
  where(whereCash_, figure(couriers, "cashKurus"), QStringLiteral("%1 kurye").arg(num(couriers, "cashCount")),
        Tone::success);
  where(whereCourierPay_, figure(couriers, "payableKurus"),
        QStringLiteral("%1 kurye").arg(num(couriers, "payableCount")), Tone::warning);

  // The count alone decides whether the banner appears; the two amounts only add clauses to its
  // text.
  if (const qint64 overdue = num(rest, "overdueCount"); overdue > 0) {
    QString text = QStringLiteral("Vadesi geçen %1 restoran hesabı var").arg(overdue);
    // The empty case is tested before the amount is read, and keeps its clause with "—". With 2
    // accounts overdue, 5000 receivable and 0 payable, the text names the count and the receivable
    // only.
    if (const kurus::Amount a = figure(rest, "overdueReceivableKurus"); !a || *a >= 1)
      text += QStringLiteral(" · alacak ") + money(a);
    if (const kurus::Amount a = figure(rest, "overduePayableKurus"); !a || *a >= 1)
      text += QStringLiteral(" · borç ") + money(a);
    overdue_->setText(text + QLatin1Char('.'));
    overdue_->setVisible(true);
  } else {
    overdue_->setVisible(false);
  }

  QList<PlainRow> dayRows;
  for (const auto& day : data::rows(data::member(r, "byDay"))) {
    // One string serves three uses: the day label, the row's key and the date parsed when the row
    // is tapped.
    const QString key = txt(day, "day");
    const kurus::Amount dm = figure(day, "marginKurus");
    PlainRow row;
    // Only a negative margin gets the warning colour; a positive, zero or missing one passes an
    // empty QColor.
    row.cells = {
        statement_parts::cellText(sales::salesDayLabel(key)), statement_parts::cellCount(num(day, "deliveryCount")),
        statement_parts::cellMoney(figure(day, "feeKurus")), statement_parts::cellMoney(figure(day, "courierPayKurus")),
        statement_parts::cellMoney(dm, dm.value_or(0) < 0 ? theme::color(theme::warning) : QColor(), true)};
    row.key = QStringLiteral("income-day-") + key;
    // Captures key by value, as the tap comes long after the loop has ended. A string that is not
    // a valid yyyy-MM-dd date does nothing.
    row.onTap = [this, key] {
      const QDate date = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
      if (!date.isValid() || !onPeriod_) return;
      // The same date as start and end makes a range of one day. It goes out through onPeriod_
      // like a chip's choice.
      onPeriod_(StatementPeriod{QStringLiteral("CUSTOM"), forms::DateRange{date, date}});
    };
    dayRows << row;
  }
  days_->setRows(dayRows);

  QList<PlainRow> restaurantRows;
  for (const auto& rr : data::rows(data::member(r, "restaurants"))) {
    // (a fee beyond the 64-bit range is not 0: its row stays, with "—")
    if (figure(rr, "feeKurus") == 0) continue;
    // Tested after the skip above, so fees of 900, 0 and 700 use two places and not three. Nothing
    // is sorted here: the card shows the first eight in the order of the reply.
    if (restaurantRows.size() == kTopRestaurants) break;
    const QString id = txt(rr, "restaurantId");
    const QString name = txt(rr, "restaurantName");
    PlainRow row;
    row.cells = {statement_parts::cellText(name), statement_parts::cellCount(num(rr, "deliveryCount")),
                 statement_parts::cellMoney(figure(rr, "feeKurus"))};
    row.key = QStringLiteral("income-restaurant-") + id;
    // Does not open the account itself but leaves a request in the workspace, with the id to find
    // the restaurant and its name.
    row.onTap = [this, id, name] { workspace_.statementRequest().setValue(StatementRequest{false, id, name}); };
    restaurantRows << row;
  }
  restaurants_->setRows(restaurantRows);

  const json::object notBilled = data::obj(data::member(r, "notBilled"));
  QString tail = QStringLiteral("yok");
  // The total count decides, not the list: at 0 the text stays "yok", whatever rows came with it.
  // Otherwise each kind adds its label and count, joined with " · ".
  if (num(notBilled, "count") != 0) {
    QStringList parts;
    for (const auto& f : data::rows(data::member(notBilled, "byFulfillment"))) {
      parts << txt(f, "label") + QLatin1Char(' ') + QString::number(num(f, "count"));
    }
    tail = parts.join(QStringLiteral(" · "));
  }
  notBilled_->setText(QStringLiteral("Ücretlendirilmeyen siparişler (pazaryeri kuryesi, gel-al, restoranın kendisi): ") +
                      tail + QLatin1Char('.'));
  // A reply can come without any resize event, so the cards are arranged here as well.
  arrangeCards();
}
