/*
 * Shows one delivery fee, flat or by distance band, as a summary card and edits it in an inline
 * form. Host values arrive through the constructor or setInputs() and are drawn by syncSummary();
 * open() copies them into the fields as text, and save() parses that text and hands the result to
 * the host's action. The state lives in a few members (editing_, bandsMode_, flatTyped_, saving_,
 * error_), and sync() derives visibility and enabling from them, so a method that changes one ends
 * in sync(). syncSummary() must run before sync(), which reads the note text it sets.
 */
#include "kit/forms/service_price.h"

#include "core/api.h"
#include "core/data.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/filter_tabs.h"
#include "kit/forms/all_settings.h"
#include "kit/forms/escape_leaves.h"
#include "kit/forms/flow_layout.h"
#include "kit/inline_banner.h"
#include "kit/kept_rows.h"
#include "kit/one_line_label.h"
#include "kit/overline.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace json = boost::json;

namespace {

// The field takes any text: the hint only steers on-screen keyboards, and the text is judged later
// by feeReadable(), kmReadable() and save(). Band rows pass an empty key because setDrafts() names
// their fields by position.
QLineEdit* moneyField(const QString& key, int width, QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setObjectName(key);
  f->setPlaceholderText(QStringLiteral("0,00"));
  f->setFixedWidth(width);
  f->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  return f;
}

// Adding the field to this layout makes the returned widget its parent, whatever parent it was
// made with. Showing or hiding the wrapper therefore takes the field and its unit together, which
// is how sync() switches flatRow_.
QWidget* suffixed(QLineEdit* field, const QString& suffix, QWidget* parent) {
  auto* w = new QWidget(parent);
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(field);
  row->addWidget(components::makeLabel(suffix, theme::TextStyle::label, w, QColor(theme::mutedInk)));
  return w;
}

// Whether a stored band's limit or fee is beyond what a figure may stand for.
bool unreadableBand(const json::array& bands) {
  // kurus::of serves here as the integer reader for the limit in metres as well as for the fee.
  // One band with either figure missing a readable value is enough for open() to show the note.
  for (const json::value& b : bands)
    if (!kurus::of(data::member(b, "upToMeters")) || !kurus::of(data::member(b, "feeKurus"))) return true;
  return false;
}

// Whether a band's typed fee or limit is one the save takes.
bool feeReadable(const QString& text) {
  // Zero is a valid fee; a negative amount is refused. save() applies the same test to the flat
  // field, so the two must change together or a mark would clear on text the save still refuses.
  const auto fee = data::parseMoney(text);
  return fee && *fee >= 0;
}
bool kmReadable(const QString& text) { return distance_bands::parseBandKm(text).has_value(); }

}  // namespace

QString ServicePriceCard::unreadableBandsNote() {
  return QStringLiteral("Kayıtlı kilometre aralıkları okunamadı; yeni aralıkları girin.");
}

QString ServicePriceCard::unreadableFlatFeeNote() {
  return QStringLiteral("Kayıtlı sabit fiyat okunamadı; aralıklarla kaydetmek için önce Sabit Fiyat'ı girin.");
}

QString ServicePriceCard::slugOf(const QString& title) {
  // Plain lower-casing on purpose: the keys stay the same on every locale.
  QString slug = title.toLower();
  // "Hizmet Bedeli" becomes "hizmet-bedeli", giving object names such as
  // "service-price-save-hizmet-bedeli". Changing a card's title therefore also changes the names
  // its widgets are found by.
  slug.replace(QLatin1Char(' '), QLatin1Char('-'));
  return slug;
}

// Builds both the summary and the form once; later changes only show, hide or refill them.
// storedFee_ starts as JSON null, so until setInputs() gives a stored fee, a save in bands mode
// reads the flat field like a save in flat mode.
ServicePriceCard::ServicePriceCard(const QString& title, kurus::Amount feeKurus, std::optional<json::array> bands,
                                   std::optional<QString> note, FeeSaveAction onSave, QWidget* parent)
    : QFrame(parent),
      title_(title),
      slug_(slugOf(title)),
      feeKurus_(feeKurus),
      bands_(std::move(bands)),
      note_(std::move(note)),
      onSave_(std::move(onSave)) {
  setObjectName(QStringLiteral("service-price-") + slug_);
  theme::setRole(this, "card");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 14, 16, 14);
  column->setSpacing(8);

  auto* head = new QHBoxLayout;
  // The title and the note wrap rather than widen the card in a narrow panel.
  auto* titleLabel = new components::OneLineLabel(title_, theme::TextStyle::sectionTitle, this);
  titleLabel->setWordWrap(true);
  head->addWidget(titleLabel);
  head->addStretch(1);
  headValue_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, this);
  headValue_->setObjectName(QStringLiteral("service-price-value-") + slug_);
  headValue_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  head->addWidget(headValue_);
  edit_ = components::makeButton(QStringLiteral("Değiştir"), QStringLiteral("text"), this);
  edit_->setObjectName(QStringLiteral("service-price-edit-") + slug_);
  connect(edit_, &QPushButton::clicked, this, [this] { open(); });
  head->addWidget(edit_);
  column->addLayout(head);

  summary_ = new QWidget(this);
  summaryRows_ = new QVBoxLayout(summary_);
  summaryRows_->setContentsMargins(0, 0, 0, 0);
  summaryRows_->setSpacing(2);
  column->addWidget(summary_);
  note_label_ = components::makeLabel(QString(), theme::TextStyle::small, this, QColor(theme::mutedInk));
  note_label_->setObjectName(QStringLiteral("service-price-note"));
  note_label_->setWordWrap(true);
  column->addWidget(note_label_);

  form_ = new QWidget(this);
  auto* form = new QVBoxLayout(form_);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(8);
  form->addWidget(new components::Overline(QStringLiteral("Gelişmiş Fiyatlandırma"), QMargins(), form_));
  tabs_ = new components::FilterTabs(
      {components::FilterTabItem{std::nullopt, QStringLiteral("service-price-flat"), QStringLiteral("Sabit Fiyat"),
                                 false},
       components::FilterTabItem{std::nullopt, QStringLiteral("service-price-bands"),
                                 QStringLiteral("Kilometreye Göre"), true}},
      false, [this](const QVariant& v) { setBandsMode(v.toBool()); }, false, form_);
  form->addWidget(tabs_, 0, Qt::AlignLeft);
  // Where the mode is chosen: the flat fee a bands save carries could not be read.
  modeNote_ = new components::InlineBanner(unreadableFlatFeeNote(), Tone::warning, {.flat = true}, form_);
  modeNote_->setObjectName(QStringLiteral("service-price-flat-unread"));
  form->addWidget(modeNote_);
  flat_ = moneyField(QStringLiteral("service-price-flat-input"), 160, form_);
  flatRow_ = suffixed(flat_, QStringLiteral("₺"), form_);
  form->addWidget(flatRow_, 0, Qt::AlignLeft);

  bandsBox_ = new QWidget(form_);
  auto* bc = new QVBoxLayout(bandsBox_);
  bc->setContentsMargins(0, 0, 0, 0);
  bc->setSpacing(6);
  auto* lead = components::makeLabel(QStringLiteral("Restorandan teslimat noktasına araç rotasının uzunluğu."),
                                     theme::TextStyle::small, bandsBox_, QColor(theme::mutedInk));
  lead->setWordWrap(true);
  bc->addWidget(lead);
  // The band rows get a holder of their own, so a row appended to bandRows_ lands below the other
  // bands yet above the rule text and the add button.
  auto* rowsHolder = new QWidget(bandsBox_);
  bandRows_ = new QVBoxLayout(rowsHolder);
  bandRows_->setContentsMargins(0, 0, 0, 0);
  bandRows_->setSpacing(6);
  bc->addWidget(rowsHolder);
  auto* rule = components::makeLabel(
      QStringLiteral(
          "Fiyatlar birbirine eklenmez; rotanın düştüğü aralığın fiyatı alınır. Son sınırdan uzun rotalara da "
          "son aralığın fiyatı uygulanır."),
      theme::TextStyle::small, bandsBox_, QColor(theme::mutedInk));
  rule->setWordWrap(true);
  bc->addWidget(rule);
  add_ = components::makeButton(QStringLiteral("Aralık Ekle"), QStringLiteral("text"), bandsBox_);
  add_->setObjectName(QStringLiteral("service-price-add-band"));
  connect(add_, &QPushButton::clicked, this, [this] { addBand(); });
  bc->addWidget(add_, 0, Qt::AlignLeft);
  form->addWidget(bandsBox_);

  banner_ = new components::InlineBanner(QString(), Tone::danger, {.flat = true}, form_);
  banner_->setObjectName(QStringLiteral("service-price-error"));
  form->addWidget(banner_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  cancel_ = components::makeCancelButton(form_);
  cancel_->setObjectName(QStringLiteral("service-price-cancel-") + slug_);
  connect(cancel_, &QPushButton::clicked, this, [this] { cancel(); });
  forms::leaveOnEscape(
      this, [this] { return editing_; },
      [this] {
        // cancel() does nothing during a save, so editing_ is checked again before the focus
        // moves. When the form did close, its focused field is hidden, and sync() has already made
        // the edit button visible to take the focus.
        cancel();
        if (!editing_) edit_->setFocus();
      });
  buttons->addWidget(cancel_);
  // The button has no text of its own: the label laid out inside it draws the caption and, through
  // sync(), the busy state.
  save_ = components::makeButton(QString(), QStringLiteral("filled"), form_);
  save_->setObjectName(QStringLiteral("service-price-save-") + slug_);
  save_->setMinimumWidth(96);
  saveLabel_ = new components::BusyLabel(QStringLiteral("Kaydet"), false, theme::color(theme::white), 18, save_);
  auto* saveRow = new QHBoxLayout(save_);
  saveRow->setContentsMargins(8, 0, 8, 0);
  saveRow->addWidget(saveLabel_, 0, Qt::AlignCenter);
  connect(save_, &QPushButton::clicked, this, [this] { save(); });
  buttons->addWidget(save_);
  form->addLayout(buttons);
  column->addWidget(form_);

  // textEdited fires for the user's typing but not for setText(), so filling the field in open()
  // does not count as typing. With textChanged, flatTyped_ could be set by the program and a bands
  // save would stop carrying the stored fee.
  connect(flat_, &QLineEdit::textEdited, this, [this] {
    flatTyped_ = true;
    if (feeReadable(flat_->text())) theme::markFieldError(flat_, false);
    sync();
  });
  syncSummary();
  sync();
}

// Leaves the fields, the band rows, the mode and the error alone, which is what lets a refresh
// arrive during editing. The new storedFee_ does take effect at once: a later save in bands mode
// with the flat fee untyped sends this one, not the one present when the form opened.
void ServicePriceCard::setInputs(kurus::Amount feeKurus, std::optional<json::array> bands, std::optional<QString> note,
                                 json::value storedFee, bool bandsUnread) {
  feeKurus_ = feeKurus;
  bands_ = std::move(bands);
  note_ = std::move(note);
  storedFee_ = std::move(storedFee);
  bandsUnread_ = bandsUnread;
  syncSummary();
  sync();
}

void ServicePriceCard::syncSummary() {
  // An empty array counts as no bands, so the card then reads as a flat fee. Readable bands also
  // win over bandsUnread_, here and in open().
  const bool hasBands = bands_ && !bands_->empty();
  // Three cases in order: with bands the mode name stands in for a figure; a readable flat fee
  // shows as money; otherwise a dash. Unread bands give the dash even when the flat fee is
  // readable, since that fee may not be what applies.
  headValue_->setText(hasBands                     ? QStringLiteral("Kilometreye Göre")
                      : feeKurus_ && !bandsUnread_ ? data::moneyKurus(*feeKurus_)
                                                   : QStringLiteral("—"));
  // The summary lines are kept by place while they read the same.
  std::vector<std::pair<QString, QString>> lines;
  if (hasBands) {
    // All limits are gathered first because bandRangeLabel takes the whole list and an index, not
    // one band.
    std::vector<std::optional<std::int64_t>> bounds;
    // A limit or fee beyond the 64-bit range reads as no value ("…", "—"), never as a
    // wrapped or made-up figure.
    for (const json::value& b : *bands_) bounds.push_back(kurus::of(data::member(b, "upToMeters")));
    for (int i = 0; i < static_cast<int>(bands_->size()); ++i) {
      const kurus::Amount fee = kurus::of(data::member((*bands_)[i], "feeKurus"));
      lines.emplace_back(distance_bands::bandRangeLabel(bounds, i), data::moneyOf(fee));
    }
  }
  int place = 0;
  std::vector<std::pair<int, std::pair<QString, QString>>> numbered;
  for (auto& l : lines) numbered.emplace_back(place++, l);
  kept_rows::follow(
      summaryRows_, summaryLines_, numbered, [](const auto& l) { return QString::number(l.first); },
      [](const auto& l) { return l.second.first + u'\n' + l.second.second; },
      [this](const auto& l) -> QWidget* {
        auto* line = new QWidget(summary_);
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(components::makeLabel(l.second.first, theme::TextStyle::body, line, QColor(theme::mutedInk)));
        row->addStretch(1);
        row->addWidget(components::makeLabel(l.second.second, theme::TextStyle::bodyStrong, line));
        return line;
      });
  QStringList notes;
  if (bandsUnread_ && !hasBands) notes << unreadableBandsNote();
  if (note_ && !note_->isEmpty()) notes << *note_;
  note_label_->setText(notes.join(u'\n'));
}

// Refills the whole form from the host's values, dropping anything left from an earlier edit. The
// order matters: the notes at the end depend on the flat text, flatTyped_ and bandsMode_, so these
// are set first.
void ServicePriceCard::open() {
  // An unreadable stored fee opens empty: the form never offers a made-up 0,00 to save.
  flat_->setText(feeKurus_ ? distance_bands::bandMoneyInput(*feeKurus_) : QString());
  flatTyped_ = false;
  const bool hasBands = bands_ && !bands_->empty();
  const bool unreadBands = !hasBands && bandsUnread_;
  // Bands that could not be read open as empty bands: the user types new ones or chooses
  // "Sabit Fiyat", never saves a flat fee over them unseen.
  bandsMode_ = hasBands || unreadBands;
  // Without stored bands the drafts are made from the flat fee, with 0 standing in for an
  // unreadable one. The fees are cleared below in that case, so the 0 never reaches a field.
  // Unread bands clear the limits as well, which leaves the rows blank as unreadBandsUntyped()
  // expects.
  auto drafts =
      hasBands ? distance_bands::bandDraftsFrom(*bands_) : distance_bands::defaultBandDrafts(feeKurus_.value_or(0));
  if (!hasBands && (!feeKurus_ || unreadBands))
    for (DistanceBandDraft& d : drafts) d.fee.clear();
  if (unreadBands)
    for (DistanceBandDraft& d : drafts) d.km.clear();
  clearMarks();
  setDrafts(drafts);
  error_.reset();
  // Unread bands take precedence because the banner holds one sentence. With readable bands, an
  // unreadable flat fee and a stored fee to carry, neither flat-fee test here sets an error;
  // modeNote_ tells of it instead.
  if (unreadBands)
    error_ = unreadableBandsNote();
  else if (unreadableFeeUnreplaced() || (hasBands && unreadableBand(*bands_)))
    error_ = all_settings::unreadableAmountNote();
  editing_ = true;
  sync();
}

// The typed text stays in the hidden fields; open() overwrites it next time. A running save blocks
// this, so the form is still there to show a failure.
void ServicePriceCard::cancel() {
  if (saving_) return;
  editing_ = false;
  sync();
}

// Switching keeps the flat text and the band rows, so going back shows what was typed. bandsMode_
// is set first because both tests below read it.
void ServicePriceCard::setBandsMode(bool on) {
  bandsMode_ = on;
  error_.reset();
  clearMarks();
  // The notes stay while the unreadable figures have no replacement.
  if (unreadBandsUntyped())
    error_ = unreadableBandsNote();
  else if (unreadableFeeUnreplaced())
    error_ = all_settings::unreadableAmountNote();
  sync();
}

// Typing in the flat field ends the carrying until the form is opened again, even if the field is
// emptied afterwards. Example: a stored fee of 4500 is sent as it stands in bands mode; after the
// user types "50" under the flat tab and returns to bands, the field is parsed instead.
bool ServicePriceCard::carriesStoredFee() const { return bandsMode_ && !flatTyped_ && !storedFee_.is_null(); }

bool ServicePriceCard::unreadableFeeUnreplaced() const {
  return !feeKurus_ && !carriesStoredFee() && flat_->text().trimmed().isEmpty();
}

// Unlike unreadableFeeUnreplaced(), this holds even when the stored fee is carried. It decides
// whether modeNote_ shows and does not stop a save.
bool ServicePriceCard::hiddenFeeUnread() const {
  return bandsMode_ && !feeKurus_ && (!flatTyped_ || flat_->text().trimmed().isEmpty());
}

// Text in one field of one row, a limit or a fee, is enough to make this false; spaces alone are
// not.
bool ServicePriceCard::unreadBandsUntyped() const {
  if (!bandsMode_ || !bandsUnread_ || (bands_ && !bands_->empty())) return false;
  for (const Row& r : rows_)
    if (!r.km->text().trimmed().isEmpty() || !r.fee->text().trimmed().isEmpty()) return false;
  return true;
}

// The sentences are compared word for word with what parseBandDrafts returns, so rewording one
// there means rewording it here. Any other sentence clears the old marks and sets none.
void ServicePriceCard::markRefused(const QString& sentence) {
  clearMarks();
  if (sentence == QStringLiteral("Fiyatları kontrol edin.")) {
    for (const Row& r : rows_)
      if (!feeReadable(r.fee->text())) theme::markFieldError(r.fee, true);
  } else if (sentence == QStringLiteral("Kilometre sınırlarını kontrol edin.")) {
    for (const Row& r : rows_)
      if (!kmReadable(r.km->text())) theme::markFieldError(r.km, true);
  }
}

void ServicePriceCard::clearMarks() {
  theme::markFieldError(flat_, false);
  for (const Row& r : rows_) {
    theme::markFieldError(r.km, false);
    theme::markFieldError(r.fee, false);
  }
}

std::vector<DistanceBandDraft> ServicePriceCard::drafts() const {
  std::vector<DistanceBandDraft> out;
  for (const Row& r : rows_) out.push_back({r.km->text(), r.fee->text()});
  return out;
}

// The band rows stay while bands are added and removed: the fields keep their text, cursor
// and focus; only the rows past the drafts go and new ones are made at the end.
void ServicePriceCard::setDrafts(const std::vector<DistanceBandDraft>& drafts) {
  // After this loop there are at most as many rows as drafts, and the next loop adds one whenever
  // it reaches the end, so rows_ and drafts finish with equal length.
  while (rows_.size() > drafts.size()) {
    kept_rows::drop(bandRows_, rows_.back().row);
    rows_.pop_back();
  }
  for (int i = 0; i < static_cast<int>(drafts.size()); ++i) {
    if (i == static_cast<int>(rows_.size())) {
      Row r;
      r.row = new QWidget(bandsBox_);
      // In a narrow panel the fields of a band wrap onto a second line.
      auto* line = new FlowLayout(r.row, 8, 6);
      line->setContentsMargins(0, 0, 0, 0);
      r.label = components::makeLabel(QString(), theme::TextStyle::label, r.row, QColor(theme::mutedInk));
      r.label->setFixedWidth(90);
      line->addWidget(r.label);
      r.km = moneyField(QString(), 90, r.row);
      line->addWidget(suffixed(r.km, QStringLiteral("km"), r.row));
      r.fee = moneyField(QString(), 120, r.row);
      line->addWidget(suffixed(r.fee, QStringLiteral("₺"), r.row));
      r.remove = new QPushButton(r.row);
      r.remove->setToolTip(QStringLiteral("Aralığı kaldır"));
      r.remove->setIcon(theme::icon(QStringLiteral("close"), QColor(theme::mutedInk)));
      r.remove->setFlat(true);
      r.remove->setFixedSize(32, 32);
      theme::setRole(r.remove, "bare");
      // The button remembers its row widget, not its index, because indexes shift: after band 0 is
      // removed, the old band 1 is band 0. The handler returns straight after removeBand(), which
      // changes the list being searched.
      QWidget* owner = r.row;
      connect(r.remove, &QPushButton::clicked, this, [this, owner] {
        for (std::size_t k = 0; k < rows_.size(); ++k)
          if (rows_[k].row == owner) return removeBand(static_cast<int>(k));
      });
      line->addWidget(r.remove);
      // A field marked by a refused save is no longer marked once it holds what the save takes.
      QLineEdit* km = r.km;
      QLineEdit* fee = r.fee;
      connect(r.km, &QLineEdit::textEdited, this, [this, km] {
        if (kmReadable(km->text())) theme::markFieldError(km, false);
        syncLabels();
      });
      connect(r.fee, &QLineEdit::textEdited, this, [fee, this] {
        if (feeReadable(fee->text())) theme::markFieldError(fee, false);
        syncLabels();
      });
      bandRows_->addWidget(r.row);
      rows_.push_back(r);
    }
    // Taken after the push_back above, which may reallocate the vector. The names are set again on
    // each pass so that they follow a row's current position.
    Row& r = rows_[size_t(i)];
    r.label->setObjectName(QStringLiteral("service-price-range-%1").arg(i));
    r.km->setObjectName(QStringLiteral("service-price-km-%1").arg(i));
    r.fee->setObjectName(QStringLiteral("service-price-fee-%1").arg(i));
    r.remove->setObjectName(QStringLiteral("service-price-remove-%1").arg(i));
    // setText() would move the cursor to the end, so equal text is left alone. It also does not
    // fire textEdited, hence the sync() at the end to bring the range labels up to date.
    if (r.km->text() != drafts[size_t(i)].km) r.km->setText(drafts[size_t(i)].km);
    if (r.fee->text() != drafts[size_t(i)].fee) r.fee->setText(drafts[size_t(i)].fee);
  }
  sync();
}

// The typed text makes the round trip through drafts(), so unsaved entries survive. The limit on
// rows is the same one by which sync() hides the add button.
void ServicePriceCard::addBand() {
  if (saving_ || rows_.size() >= size_t(distance_bands::kMaxDrafts)) return;
  setDrafts(distance_bands::addBandDraft(drafts()));
}

// At least one band remains, matching the rule by which sync() disables the remove buttons.
void ServicePriceCard::removeBand(int index) {
  if (saving_ || rows_.size() < 2 || index < 0 || index >= int(rows_.size())) return;
  auto d = drafts();
  d.erase(d.begin() + index);
  // The removed band's row goes; the others stay as they are.
  kept_rows::drop(bandRows_, rows_[size_t(index)].row);
  rows_.erase(rows_.begin() + index);
  setDrafts(d);
}

QLineEdit* ServicePriceCard::kmField(int index) const {
  return index >= 0 && index < int(rows_.size()) ? rows_[size_t(index)].km : nullptr;
}
QLineEdit* ServicePriceCard::feeField(int index) const {
  return index >= 0 && index < int(rows_.size()) ? rows_[size_t(index)].fee : nullptr;
}
QString ServicePriceCard::rowLabel(int index) const {
  return index >= 0 && index < int(rows_.size()) ? rows_[size_t(index)].label->text() : QString();
}

// Checks the flat fee before the bands and stops at the first refusal, so one sentence shows at a
// time. Bands stay none in flat mode, which is how the host learns that a flat fee was chosen.
void ServicePriceCard::save() {
  if (saving_) return;
  Fee fee{storedFee_};
  if (!carriesStoredFee()) {
    const auto typed = data::parseMoney(flat_->text());
    if (!typed || *typed < 0) {
      error_ =
          unreadableFeeUnreplaced() ? all_settings::unreadableAmountNote() : QStringLiteral("Fiyatı kontrol edin.");
      clearMarks();
      theme::markFieldError(flat_, true);
      sync();
      return;
    }
    fee.value = json::value(*typed);
  }
  std::optional<json::array> bands;
  if (bandsMode_) {
    auto parsed = distance_bands::parseBandDrafts(drafts());
    if (const QString* sentence = std::get_if<QString>(&parsed)) {
      error_ = *sentence;
      markRefused(*sentence);
      sync();
      return;
    }
    bands = std::get<json::array>(std::move(parsed));
  }
  // Set and drawn before the action runs, so a second save() returns at the top and the fields are
  // locked while the change is under way.
  saving_ = true;
  error_.reset();
  sync();
  QPointer<ServicePriceCard> self(this);
  Task<void> sent;
  // An action that throws instead of returning a task is turned into a failed task, so both kinds
  // of failure reach the handler below and saving_ is reset. With no action set, the save counts
  // as successful and the form closes.
  try {
    sent = onSave_ ? onSave_(fee, bands) : resolvedTask();
  } catch (...) {
    sent = Task<void>::failed(std::current_exception());
  }
  // Success closes the form but leaves feeKurus_ and bands_ as they were: the summary shows the
  // new price once the host calls setInputs(). Failure keeps the form open with the typed text and
  // the error. The guarded pointer covers a card destroyed before the task ends.
  sent.then(this, [self](const Task<void>& t) {
    if (!self) return;
    if (t.isOk())
      self->editing_ = false;
    else
      self->error_ = api::friendlyError(t.error());
    self->saving_ = false;
    self->sync();
  });
}

// Reads the limits from the typed text, so the ranges follow each keystroke before anything is
// saved. A limit that does not parse enters the list as none, and all labels are redone because
// the whole list is passed for each of them.
void ServicePriceCard::syncLabels() {
  std::vector<std::optional<std::int64_t>> bounds;
  for (const Row& r : rows_) bounds.push_back(distance_bands::parseBandKm(r.km->text()));
  for (int i = 0; i < static_cast<int>(rows_.size()); ++i)
    rows_[size_t(i)].label->setText(distance_bands::bandRangeLabel(bounds, i));
}

// Reads the state and writes it to the widgets without changing it, so it may be called at any
// point, even twice as in open(), where setDrafts() already calls it before editing_ is set.
void ServicePriceCard::sync() {
  const bool hasBands = bands_ && !bands_->empty();
  edit_->setVisible(!editing_);
  // With a flat fee the figure in the card's head says everything, so the summary lines show only
  // for bands.
  summary_->setVisible(!editing_ && hasBands);
  note_label_->setVisible(!editing_ && !note_label_->text().isEmpty());
  form_->setVisible(editing_);
  tabs_->setValue(bandsMode_);
  modeNote_->setVisible(editing_ && hiddenFeeUnread());
  flatRow_->setVisible(!bandsMode_);
  bandsBox_->setVisible(bandsMode_);
  flat_->setEnabled(!saving_);
  for (const Row& r : rows_) {
    r.km->setEnabled(!saving_);
    r.fee->setEnabled(!saving_);
    r.remove->setEnabled(!saving_ && rows_.size() >= 2);
  }
  add_->setVisible(rows_.size() < size_t(distance_bands::kMaxDrafts));
  add_->setEnabled(!saving_);
  banner_->setText(error_.value_or(QString()));
  banner_->setVisible(error_.has_value());
  cancel_->setEnabled(!saving_);
  save_->setEnabled(!saving_);
  saveLabel_->setBusy(saving_);
  syncLabels();
}
