/*
 * Builds the credits page: a summary box coloured by the balance tone above the list of credit
 * movements. load() runs at construction and on the refresh timer; it reads the history first and
 * then the credit view, unless the centre's record already holds one. Replies are kept in members
 * and sync() redraws the page from them, so it can also run on a workspace change or before a
 * reply has come.
 */
#include "features/credits/package_credit_history_page.h"

#include "core/api.h"
#include "core/clock.h"
#include "core/data.h"
#include "core/workspace.h"
#include "domain/package_credits.h"
#include "features/credits/package_credit_views.h"
#include "kit/kept_rows.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace json = boost::json;
using package_credit_views::color;
using package_credit_views::colorsOf;
using package_credit_views::ToneColors;

namespace {

// One line of the credit history, shown again for whichever entry stands at its place.
class CreditHistoryLine : public QWidget {
 public:
  // The place counts from 0 and is fixed for the widget's life, object name included; the entry
  // shown there can be another one after each set().
  explicit CreditHistoryLine(int place) {
    setObjectName(QStringLiteral("package-credit-history-%1").arg(place));
    auto* h = new QHBoxLayout(this);
    h->setContentsMargins(16, 10, 16, 10);
    icon_ = new QLabel(this);
    h->addWidget(icon_);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    title_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, this);
    texts->addWidget(title_);
    when_ = components::makeLabel(QString(), theme::TextStyle::small, this, theme::color(theme::mutedInk));
    texts->addWidget(when_);
    h->addLayout(texts, 1);
    change_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, this);
    h->addWidget(change_);
  }

  // Runs again on the same widget for later entries, so it must overwrite or hide what the entry
  // before left. The icon and the rule are touched only when they change.
  void set(const package_credits::PackageCreditHistoryRow& r, bool last) {
    // A kind other than the two named here takes the rocket.
    const QString iconName = r.kind == QLatin1String("LOAD")             ? QStringLiteral("plus")
                             : r.kind == QLatin1String("UNLIMITED_DAYS") ? QStringLiteral("sync")
                                                                         : QStringLiteral("rocket");
    // The kept name starts empty, so the first call always sets the icon.
    if (iconName != iconName_) {
      iconName_ = iconName;
      icon_->setPixmap(theme::icon(iconName, theme::color(theme::brand), 18).pixmap(18, 18));
    }
    title_->setText(r.title);
    when_->setText(r.time + QStringLiteral(" · ") + r.balanceText);
    // Without a change text the label is hidden, and its old text and colour stay out of sight
    // until a later entry brings new ones.
    change_->setVisible(r.changeText.has_value());
    if (r.changeText) {
      change_->setText(*r.changeText);
      const QColor changeColor =
          r.change == package_credits::PackageCreditChange::positive   ? theme::color(theme::success)
          : r.change == package_credits::PackageCreditChange::negative ? theme::color(theme::danger)
                                                                       : theme::color(theme::ink);
      theme::applyTextStyle(change_, theme::TextStyle::bodyStrong, changeColor);
    }
    // The flag marks the first call. last_ starts as false, so a first call for a line that is not
    // the last would otherwise look unchanged and the rule under it would be missing.
    if (!styled_ || last != last_) {
      styled_ = true;
      last_ = last;
      theme::setRole(this, last ? "" : "bottom-rule");
    }
  }

 private:
  QLabel* icon_;
  QLabel* title_;
  QLabel* when_;
  QLabel* change_;
  QString iconName_;
  bool styled_ = false;
  bool last_ = false;
};

}  // namespace

PackageCreditHistoryPage::PackageCreditHistoryPage(Workspace& workspace, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("package-credit-history"));
  // The page takes the width it is given and keeps its content to 720 at the left; a page
  // narrower than its place would be centred by the screen and push the group list aside.
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* column = new QWidget(this);
  column->setMaximumWidth(720);
  outer->addWidget(column, 1);
  outer->addStretch(0);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  layout->addWidget(components::makeLabel(QStringLiteral("Kontör"), theme::TextStyle::sectionTitle));
  summaryBox_ = new QFrame();
  summaryBox_->setObjectName(QStringLiteral("package-credit-summary"));
  auto* box = new QVBoxLayout(summaryBox_);
  box->setContentsMargins(20, 16, 20, 16);
  summaryValue_ = new QLabel();
  QFont big = theme::font(theme::TextStyle::largeHeading, QFont::Bold);
  // Scales the heading font from its own size, so a heading of 20 pt would give 32 pt here.
  big.setPointSizeF(big.pointSizeF() * 1.6);
  summaryValue_->setFont(big);
  summaryCaption_ = components::makeLabel(QString(), theme::TextStyle::body);
  summaryDetails_ = components::makeLabel(QString(), theme::TextStyle::small);
  box->addWidget(summaryValue_);
  box->addWidget(summaryCaption_);
  box->addWidget(summaryDetails_);
  layout->addWidget(summaryBox_);
  rows_ = new QFrame();
  rows_->setObjectName(QStringLiteral("package-credit-rows"));
  theme::setRole(rows_, "card");
  rowsLayout_ = new QVBoxLayout(rows_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(0);
  layout->addWidget(rows_);
  empty_ = components::makeLabel(QString(), theme::TextStyle::small, nullptr, theme::color(theme::mutedInk));
  layout->addWidget(empty_);
  layout->addStretch(1);
  refreshTimer_ = new Timer(workspace_.clock(), this);
  refreshTimer_->setInterval(60'000);
  connect(refreshTimer_, &Timer::timeout, this, [this] { load(); });
  refreshTimer_->start();
  connect(&workspace_, &Workspace::changed, this, [this] { sync(); });
  load();
  // Shows what the centre's record already holds without waiting for the replies to load().
  sync();
}

// Replies still on their way hold a share of this flag and return at once when they find it false.
PackageCreditHistoryPage::~PackageCreditHistoryPage() { *alive_ = false; }

void PackageCreditHistoryPage::load() {
  auto alive = alive_;
  // Taken once, so that the second request asks for the same centre as the first even if the
  // workspace has moved on in between.
  const QString centre = workspace_.centerId();
  workspace_.api()
      .request(package_credits::packageCreditHistoryPath(centre))
      .then(this, [this, alive, centre](const Task<json::value>& task) {
        if (!*alive) return;
        if (task.isOk()) {
          history_ = task.get();
          failed_ = false;
        } else if (!history_) {
          // A failure counts only while no history has been read; after that the last good list
          // stays on the page.
          failed_ = true;
        }
        sync();
        // Reached after a good and a failed history reply alike, so the summary does not depend on
        // the history being readable.
        if (package_credits::packageCreditViewOfCenter(workspace_.center())) return;
        workspace_.api()
            .request(package_credits::packageCreditsPath(centre))
            .then(this, [this, alive](const Task<json::value>& view) {
              // A failed reply or one of another shape leaves the earlier summary in place.
              if (!*alive || !view.isOk() || !package_credits::isPackageCreditView(view.get())) return;
              summary_ = view.get().as_object();
              sync();
            });
      });
}

// isHidden() looks only at whether the label itself was hidden, so the answer also holds while the
// page is not on screen, where isVisible() would be false.
QString PackageCreditHistoryPage::emptyText() const { return empty_->isHidden() ? QString() : empty_->text(); }

void PackageCreditHistoryPage::sync() {
  auto view = package_credits::packageCreditViewOfCenter(workspace_.center());
  // The centre's record wins over the view read by load(), which is only the stand-by.
  if (!view) view = summary_;
  const auto card = package_credits::packageCreditBalanceCard(view);
  const ToneColors c = colorsOf(card.tone);
  // The selector names the box because a QLabel is a QFrame too; without the name the labels
  // inside would also get the ground and the border.
  summaryBox_->setStyleSheet(
      QStringLiteral("QFrame#package-credit-summary{background:%1;border:1px solid %2;border-radius:12px;}")
          .arg(c.ground.name(), c.frame.name()));
  summaryValue_->setText(card.value);
  color(summaryValue_, c.value);
  summaryCaption_->setText(card.caption);
  color(summaryCaption_, c.caption);
  const QStringList details = package_credits::packageCreditSummaryDetails(view);
  summaryDetails_->setText(details.join('\n'));
  summaryDetails_->setVisible(!details.isEmpty());
  color(summaryDetails_, c.caption);

  const auto rows = history_ ? package_credits::packageCreditHistoryRows(*history_)
                             : std::vector<package_credits::PackageCreditHistoryRow>{};
  rowCount_ = static_cast<int>(rows.size());
  // The history has no ids: its lines are kept by place and show the entry now at their
  // place (a refresh of the balance keeps the history's hover and scroll); the last one
  // draws no rule under it.
  std::vector<std::pair<int, const package_credits::PackageCreditHistoryRow*>> shown;
  // The pairs point into rows, so rows must stay alive and unchanged until the lines have been
  // filled.
  for (const auto& r : rows) shown.emplace_back(static_cast<int>(shown.size()), &r);
  const int count = rowCount_;
  kept_rows::keep(
      rowsLayout_, historyLines_, shown, [](const auto& e) { return QString::number(e.first); },
      [](const auto& e) -> QWidget* { return new CreditHistoryLine(e.first); },
      [count](QWidget* line, const auto& e) {
        // With three rows, place 2 gives 2 + 1 == 3 and is the line without a rule.
        static_cast<CreditHistoryLine*>(line)->set(*e.second, e.first + 1 == count);
      });
  rows_->setVisible(!rows.empty());
  // Before the first reply the text stays blank and the label hidden, so neither an empty history
  // nor a failure is claimed too early.
  QString emptyText;
  if (rows.empty()) {
    if (history_)
      emptyText = QStringLiteral("Henüz bir hareket yok.");
    else if (failed_)
      emptyText = QStringLiteral("Geçmiş şu an alınamadı.");
  }
  empty_->setText(emptyText);
  empty_->setVisible(!emptyText.isEmpty());
}
