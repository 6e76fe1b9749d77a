/*
 * Lets the user fill in an address level by level, from lists or by typing, and see whether it has
 * a map point. The form keeps no address of its own: choices, free text and pins are written to
 * the shared AddressDraft, and its changed signal runs sync, which redraws the widgets from it. A
 * click on a level opens a dialog that loads that level's options, filters them by search key and
 * yields a JSON object for the draft. Choices and pins that come back after the draft's revision
 * has moved are dropped.
 */
#include "features/addresses/structured_address.h"

#include "core/api.h"
#include "core/data.h"
#include "features/addresses/address_draft.h"
#include "features/addresses/pin_picker.h"
#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace json = boost::json;
using address_draft::addressLevels;

namespace structured_address {

// Computes the key of each label on every call and copies the matches, unlike OptionIndex, which
// keeps the keys and returns positions. A query with an empty key matches everything, since any
// string contains the empty one.
json::array shownOptions(const json::array& options, const QString& query) {
  const QString key = data::searchKey(query);
  json::array out;
  for (const auto& o : options)
    if (data::searchKey(data::textOf(data::member(o, "label"))).contains(key)) out.push_back(o);
  return out;
}

// labels, keys and the source array run in parallel: position i means the same option in all
// three. It must run again whenever the source array is replaced, or filter's positions would
// point at the wrong options.
void OptionIndex::build(const json::array& options) {
  labels.clear();
  keys.clear();
  labels.reserve(options.size());
  keys.reserve(options.size());
  for (const auto& o : options) {
    labels.push_back(data::textOf(data::member(o, "label")));
    keys.push_back(data::searchKey(labels.back()));
  }
}

// With the stored keys "ab", "b", "c" and a query key of "b" the result is {0, 1}. The dialog uses
// these positions both for its row labels and for finding the option behind a clicked row.
std::vector<int> OptionIndex::filter(const QString& query) const {
  const QString key = data::searchKey(query);
  std::vector<int> out;
  for (int i = 0; i < int(keys.size()); ++i)
    if (keys[size_t(i)].contains(key)) out.push_back(i);
  return out;
}

std::optional<QString> typedChoice(int level, const QString& query, bool loading, const json::array& options) {
  // Levels 0 and 1 can only be taken from the list. The others wait for loading to end, because
  // only a complete list can show that the text is not already in it.
  if (level < 2 || level > 4 || loading) return std::nullopt;
  const QString text = query.trimmed();
  // Levels 2 and 3 need at least two characters, level 4 just one: "5" is accepted as a building
  // number but not as a street.
  if (text.isEmpty() || (level != 4 && text.size() < 2)) return std::nullopt;
  // The search box has the same limits, but setQuery stores its argument uncut, so the length is
  // checked here as well.
  if (text.size() > (level == 4 ? 30 : 120)) return std::nullopt;
  // Equality counts here, not containment as in the filter. A typed key "12" is withheld when the
  // list has the key "12", so that the listed option gets picked, but it is still offered when the
  // list has only "12a".
  const QString key = data::searchKey(text);
  for (const auto& o : options)
    if (data::searchKey(data::textOf(data::member(o, "label")).trimmed()) == key) return std::nullopt;
  return text;
}

// The first matching case wins, so the order matters. The three required cases come first and
// leave nothing required for the lines below them; a missing point is reported before a missing
// building number. The last line is reached only with a point that is neither placed by hand nor
// the saved one.
QString pinStatus(const AddressDraft& draft) {
  const bool required = draft.pinRequired();
  const bool pin = draft.point().has_value();
  const bool number = !draft.value("buildingNumber").isEmpty();
  if (required && !pin) return QStringLiteral("Bu adresin konumu listede yok. Girişi haritada işaretleyin.");
  if (required && !number)
    return QStringLiteral("Bina no seçin; kayıtlı bir binaysa konum otomatik dolar. Numara yoksa girişi haritada işaretleyin.");
  if (required) return QStringLiteral("Bu binanın konumu listede yok. Girişi haritada işaretleyin.");
  if (!pin) return QStringLiteral("Konum için sokak seçin.");
  if (draft.manualPin()) return QStringLiteral("Konum haritada işaretlendi.");
  if (draft.savedPointInUse()) return QStringLiteral("Kayıtlı konum kullanılıyor.");
  return QStringLiteral("Konum adres listesinden alındı.");
}

}  // namespace structured_address

// ---- the option picker ----------------------------------------------------------------

namespace {

// Room at the right of a level field for its drop-down arrow.
constexpr int kArrowRoom = 32;

// The height the theme gives a one-line text field.
int textFieldHeight() {
  QLineEdit probe;
  return probe.sizeHint().height();
}

// A level field: an input frame holding the value on one line, cut with an ellipsis to
// its present width, and a drop-down arrow at its right end (a tap on it is the field's).
class LevelField : public QPushButton {
 public:
  // The style string is filled in two steps: the first arg call puts the colours into %1 and %2,
  // the second puts the arrow's room into %3, which keeps the text from running under the arrow.
  LevelField(const QString& key, QWidget* parent = nullptr) : QPushButton(parent) {
    setObjectName(QStringLiteral("select-") + key);
    setMinimumWidth(60);
    // No padding above and below: the field stands as high as the theme's text fields
    // (their least height and border), so it stands level with the free field beside it.
    setStyleSheet(QStringLiteral("QPushButton{text-align:left;padding:0px %3px 0px 10px;border:1px solid %1;"
                                 "border-radius:8px;background:%2;}")
                      .arg(theme::color(theme::strongLine).name(), theme::color(theme::fieldFill).name())
                      .arg(kArrowRoom));
    setFixedHeight(textFieldHeight());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 8, 0);
    row->addStretch(1);
    auto* arrow = new QLabel(this);
    arrow->setObjectName(objectName() + QStringLiteral("-arrow"));
    arrow->setPixmap(theme::icon(QStringLiteral("expand_more"), theme::color(theme::mutedInk)).pixmap(theme::iconSize));
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(arrow);
  }
  // shown_ keeps the full value, because the button's own text may be the shortened form. Widening
  // the field can then bring the whole value back.
  void setValue(const QString& shown) {
    shown_ = shown;
    elide();
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QPushButton::resizeEvent(event);
    elide();
  }

 private:
  // A field 300 wide leaves 300 - 12 - 32 = 256 for the text. At the minimum width of 60 only 16
  // would remain, so the floor of 20 applies.
  void elide() { setText(fontMetrics().elidedText(shown_, Qt::ElideRight, std::max(20, width() - 12 - kArrowRoom))); }
  QString shown_;
};

// An option row: its label, and a chevron at the right end saying that a tap chooses it.
class ChevronRow : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Also used by the list's style sheet, which reserves 16 + 10 + 6 = 32 at the right of each
  // label. Both have to change together.
  static constexpr int kChevron = 16;
  static constexpr int kRight = 10;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QStyledItemDelegate::paint(painter, option, index);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1. In a row from 0 to 399
    // the chevron starts at 399 - 10 - 16 + 1 = 374 and ends at 389, which leaves 10 pixels free.
    const QRect box(option.rect.right() - kRight - kChevron + 1, option.rect.center().y() - kChevron / 2 + 1, kChevron,
                    kChevron);
    painter->drawPixmap(box, theme::iconPixmap(QStringLiteral("chevron_right"), theme::color(theme::faintInk), kChevron,
                                               painter->device()->devicePixelRatioF()));
  }
};

}  // namespace

AddressOptionsDialog::AddressOptionsDialog(AddressDraft& draft, int level, QWidget* parent)
    : QDialog(parent), draft_(&draft), level_(level) {
  const QString title = addressLevels()[level].label + " Seçin";
  setWindowTitle(title);
  setObjectName(QStringLiteral("address-options"));
  resize(440, 380);
  auto* v = new QVBoxLayout(this);
  auto* heading = components::makeLabel(title, theme::TextStyle::sectionTitle, this);
  heading->setObjectName(QStringLiteral("address-options-title"));
  v->addWidget(heading);
  search_ = new QLineEdit;
  search_->setObjectName(QStringLiteral("address-options-search"));
  search_->setPlaceholderText(level <= 1 ? QStringLiteral("Listede ara")
                              : level == 4 ? QStringLiteral("Numara ara veya yaz")
                                           : QStringLiteral("Listede ara veya yaz"));
  // The same limits as in typedChoice. Levels 0 and 1 get none, since their text only searches and
  // is never taken as the value.
  if (level >= 2) search_->setMaxLength(level == 4 ? 30 : 120);
  search_->addAction(theme::icon(QStringLiteral("search"), theme::color(theme::mutedInk)), QLineEdit::LeadingPosition);
  connect(search_, &QLineEdit::textEdited, this, &AddressOptionsDialog::setQuery);
  v->addWidget(search_);
  // A retry asks the draft for a refresh, which the first load does not.
  errorLine_ = new components::ErrorLine(QString(), [this] { load(true); });
  v->addWidget(errorLine_);
  loader_ = new velmora_loader::VelmoraLoadingView(40);
  v->addWidget(loader_, 1);
  list_ = new QListWidget;
  list_->setUniformItemSizes(true);
  // The label stops short of the chevron.
  list_->setStyleSheet(QStringLiteral("QListWidget::item{min-height:38px;padding-right:%1px;}")
                           .arg(ChevronRow::kChevron + ChevronRow::kRight + 6));
  // A view does not own its delegate, so the list is made its parent and deletes it.
  list_->setItemDelegate(new ChevronRow(list_));
  list_->setObjectName(QStringLiteral("address-options-list"));
  // A row number is a position in shown_, not in options_. With shown_ = {2, 5}, a click on row 1
  // picks options_[5].
  connect(list_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    const int row = list_->row(item);
    if (row >= 0 && row < int(shown_.size())) finish(options_[size_t(shown_[size_t(row)])].as_object());
  });
  v->addWidget(list_, 1);
  empty_ = new QLabel;
  empty_->setWordWrap(true);
  empty_->setAlignment(Qt::AlignCenter);
  theme::applyTextStyle(empty_, theme::TextStyle::body, theme::color(theme::mutedInk));
  v->addWidget(empty_, 1);
  typed_ = components::makeButton(QString(), QStringLiteral("text"));
  typed_->setObjectName(QStringLiteral("use-typed-address"));
  typed_->setIcon(theme::icon(QStringLiteral("edit"), theme::color(theme::brand)));
  // typed() is evaluated again at the click, so the text is taken only if it still passes the
  // rules. The result then holds nothing but a label.
  connect(typed_, &QPushButton::clicked, this, [this] {
    if (const auto t = typed()) finish(json::object{{"label", t->toStdString()}});
  });
  v->addWidget(typed_, 0, Qt::AlignLeft);
  auto* cancel = components::makeButton(QStringLiteral("Vazgeç"), QStringLiteral("muted"));
  cancel->setObjectName(QStringLiteral("address-options-cancel"));
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  v->addWidget(cancel, 0, Qt::AlignRight);
  search_->setFocus();
  // Has to come last: load calls sync at once, and sync uses the widgets built above.
  load();
}

// Starts a new load that replaces any still running. If it fails, options_ and index_ keep their
// earlier content, so rows already loaded stay usable below the error.
void AddressOptionsDialog::load(bool refresh) {
  if (!draft_) return;
  loading_ = true;
  error_.reset();
  sync();
  const int generation = ++generation_;
  draft_->options(level_, refresh).then(this, [this, generation](const Task<json::array>& t) {
    // Replies can arrive out of order. One from an earlier load is dropped whole, error included,
    // and leaves loading_ to the newest load.
    if (generation != generation_) return;
    if (t.isFailed()) error_ = api::friendlyError(t.error());
    else {
      options_ = t.get();
      // Built together with options_, before sync filters, so that the positions in shown_ fit the
      // new array.
      index_.build(options_);
    }
    loading_ = false;
    sync();
  });
}

void AddressOptionsDialog::setQuery(const QString& text) {
  // While the user types, the box already holds this text. Setting it again would throw the cursor
  // to the end. setText does not emit textEdited, so a call from code does not come back here.
  if (search_->text() != text) search_->setText(text);
  query_ = text;
  sync();
}

std::optional<QString> AddressOptionsDialog::typed() const {
  return structured_address::typedChoice(level_, query_, loading_, options_);
}

void AddressOptionsDialog::finish(json::object option) {
  // The result is stored before accept, because whoever waits for the dialog to close reads it
  // afterwards.
  result_ = std::move(option);
  accept();
}

// Exactly one of the loader, the list and the empty text is switched on. The loader appears only
// when there is no row to show, so a reload with matching rows keeps them in view. An error
// without rows still selects the (blank) list, so that "not found" is not claimed for a list that
// failed to load.
void AddressOptionsDialog::sync() {
  errorLine_->setVisible(error_.has_value());
  if (error_) errorLine_->setMessage(*error_);
  shown_ = index_.filter(query_);
  loader_->setVisible(loading_ && shown_.empty());
  // isVisibleTo tells whether the loader would show along with the dialog. isVisible would be
  // false as long as the dialog itself is not on screen, as in the first call from the
  // constructor.
  const bool listed = !loader_->isVisibleTo(this) && (loading_ || error_ || !shown_.empty());
  list_->setVisible(listed);
  // Painting is held back while the rows are replaced, so the list does not flash empty on each
  // keystroke.
  list_->setUpdatesEnabled(false);
  list_->clear();
  QStringList labels;
  labels.reserve(int(shown_.size()));
  for (int i : shown_) labels << index_.labels[size_t(i)];
  list_->addItems(labels);
  list_->setUpdatesEnabled(true);
  empty_->setVisible(!loader_->isVisibleTo(this) && !listed);
  empty_->setText(level_ == 4   ? QStringLiteral("Kayıtlı numara bulunamadı. Bina numarasını yazabilirsiniz.")
                  : level_ <= 1 ? QStringLiteral("Bu seçim için sonuç bulunamadı.")
                                : QStringLiteral("Listede bulunamadı. Adı yazıp kullanabilir, konumu haritada "
                                                 "işaretleyebilirsiniz."));
  const auto t = typed();
  typed_->setVisible(t.has_value());
  if (t)
    typed_->setText((level_ == 4 ? QStringLiteral("Bina no olarak kullan: ")
                                 : QStringLiteral("Listede yok, yazdığımı kullan: ")) +
                    *t);
}

// ---- the form -------------------------------------------------------------------------

std::function<Task<std::optional<json::object>>(QWidget*, AddressDraft&, int)>& StructuredAddressFields::optionPicker() {
  // One static function handed out by reference: assigning to it changes the picker for every form
  // in the process, until it is assigned again.
  static std::function<Task<std::optional<json::object>>(QWidget*, AddressDraft&, int)> picker =
      [](QWidget* context, AddressDraft& draft, int level) {
        auto* dialog = new AddressOptionsDialog(draft, level, context ? context->window() : nullptr);
        QPointer<AddressOptionsDialog> guard(dialog);
        return components::openModal(dialog).next(nullptr, [guard](const Task<int>& t) {
          // A cancel and a dialog already destroyed look the same to the caller: no option, and
          // the draft stays as it is.
          if (t.get() != QDialog::Accepted || !guard) return std::optional<json::object>();
          return guard->result();
        });
      };
  return picker;
}

StructuredAddressFields::StructuredAddressFields(AddressDraft& draft, bool enabled, std::function<void()> onPin,
                                                 QWidget* parent)
    : QWidget(parent), draft_(&draft), enabled_(enabled), onPin_(std::move(onPin)) {
  setObjectName(QStringLiteral("structured-address"));
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(12);
  grid_ = new QGridLayout;
  grid_->setHorizontalSpacing(12);
  grid_->setVerticalSpacing(12);
  v->addLayout(grid_);
  const auto& levels = addressLevels();
  // The index i is the level number throughout: in levels_, levelErrors_, canSelect and openLevel.
  // The cells are added in this order too, and arrange relies on it for the pairs.
  for (int i = 0; i < 5; ++i) {
    auto* cell = new QWidget;
    auto* cv = new QVBoxLayout(cell);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(4);
    QString label = levels[i].label;
    auto* caption = components::makeLabel(i == 4 ? label + "  · isteğe bağlı" : label, theme::TextStyle::label);
    caption->setWordWrap(true);
    cv->addWidget(caption);
    auto* field = new LevelField(levels[i].key);
    connect(field, &QPushButton::clicked, this, [this, i] { openLevel(i); });
    cv->addWidget(field);
    auto* error = new QLabel;
    theme::applyTextStyle(error, theme::TextStyle::small, theme::color(theme::danger));
    error->hide();
    cv->addWidget(error);
    levels_[i] = field;
    levelErrors_[i] = error;
    cells_ << cell;
  }
  // Key, caption and greatest length. sync finds these fields by index through its own keys array,
  // so both must keep the same order.
  const std::tuple<const char*, const char*, int> extras[] = {
      {"apartmentNumber", "Daire No", 30}, {"buildingName", "Apartman / Bina Adı", 120},
      {"additionalText", "Kat ve Ek Adres Bilgisi", 300}};
  for (int i = 0; i < 3; ++i) {
    const auto& [key, label, longest] = extras[i];
    auto* cell = new QWidget;
    cell->setObjectName(QStringLiteral("extra-field-") + key);
    auto* cv = new QVBoxLayout(cell);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(4);
    auto* caption = components::makeLabel(QString::fromUtf8(label) + "  · isteğe bağlı", theme::TextStyle::label);
    caption->setWordWrap(true);
    cv->addWidget(caption);
    auto* edit = new QLineEdit(draft.value(key));
    edit->setMinimumWidth(60);
    edit->setObjectName(QStringLiteral("extra-") + key);
    edit->setMaxLength(longest);
    const QString k = QString::fromLatin1(key);
    // textEdited fires for the user's typing only. The setText in sync therefore does not write
    // back into the draft and set off another round of changes.
    connect(edit, &QLineEdit::textEdited, this, [this, k](const QString& text) {
      if (draft_) draft_->update(k, text);
    });
    cv->addWidget(edit);
    extras_[i] = edit;
    cells_ << cell;
  }
  // Order of the pairs: (İl, İlçe), (Mahalle, Sokak), (Bina No, Daire No), (Bina adı, ek bilgi).
  cells_ = {cells_[0], cells_[1], cells_[2], cells_[3], cells_[4], cells_[5], cells_[6], cells_[7]};
  pinBox_ = new QFrame;
  pinBox_->setObjectName(QStringLiteral("address-pin-box"));
  // A style sheet of its own, not a look of the theme: the pin's status line takes its font and
  // colour at run time, and only a widget under a style sheet of its own keeps them when the
  // form is moved into a dialog and polished again.
  pinBox_->setStyleSheet(QStringLiteral("QFrame#address-pin-box{border:1px solid %1;border-radius:10px;background:%2;}")
                             .arg(theme::color(theme::line).name(), theme::color(theme::fieldFill).name()));
  auto* ph = new QHBoxLayout(pinBox_);
  pinIcon_ = new QLabel;
  pinIcon_->setObjectName(QStringLiteral("address-pin-icon"));
  pinIcon_->setFixedSize(theme::iconSize, theme::iconSize);
  ph->addWidget(pinIcon_, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  pinText_ = new QLabel;
  pinText_->setTextFormat(Qt::PlainText);
  pinText_->setWordWrap(true);
  theme::applyTextStyle(pinText_, theme::TextStyle::bodyStrong);
  pinState_ = new QLabel;
  pinState_->setObjectName(QStringLiteral("address-pin-state"));
  pinState_->setWordWrap(true);
  texts->addWidget(pinText_);
  texts->addWidget(pinState_);
  ph->addLayout(texts, 1);
  pinText_->setMinimumWidth(60);
  pinState_->setMinimumWidth(60);
  pinButton_ = components::makeButton(QString());
  pinButton_->setObjectName(QStringLiteral("address-pin"));
  connect(pinButton_, &QPushButton::clicked, this, [this] {
    if (onPin_) onPin_();
    else pinFlow();
  });
  ph->addWidget(pinButton_);
  v->addWidget(pinBox_);
  v->addStretch(1);
  connect(&draft, &AddressDraft::changed, this, &StructuredAddressFields::sync);
  // resizeEvent lays the cells out only when the side-by-side state flips, so the first layout has
  // to be made here.
  arrange();
  sync();
}

void StructuredAddressFields::setEnabledForm(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  sync();
}

void StructuredAddressFields::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The cells move only when the width crosses the limit: 380 gives pairs, 379 a single column.
  // Other resizes leave the grid alone.
  const bool side = width() >= structured_address::kPairWidth;
  if (side != sideBySide_) {
    sideBySide_ = side;
    arrange();
  }
}

void StructuredAddressFields::arrange() {
  // The cells are taken out first, since each is about to be added again at a position that may
  // differ.
  for (auto* cell : cells_) grid_->removeWidget(cell);
  // In pairs, cell 5 goes to row 2, column 1, beside cell 4; in a single column it goes to row 5.
  for (int i = 0; i < cells_.size(); ++i) {
    if (sideBySide_) grid_->addWidget(cells_[i], i / 2, i % 2);
    else grid_->addWidget(cells_[i], i, 0);
  }
  grid_->setColumnStretch(0, 1);
  // Without stretch the unused second column takes no share of the width.
  grid_->setColumnStretch(1, sideBySide_ ? 1 : 0);
}

// Redraws the whole form from the draft and the enabled flag. It runs after each change of either,
// and writes nothing to the draft.
void StructuredAddressFields::sync() {
  if (!draft_) return;
  const auto& levels = addressLevels();
  for (int i = 0; i < 5; ++i) {
    const QString value = draft_->value(levels[i].key);
    const bool active = enabled_ && draft_->canSelect(i);
    auto* field = levels_[i];
    field->setEnabled(active);
    field->setProperty("addressKey", QStringLiteral("address-") + levels[i].key + "-" + value);
    const QString shown = value.isEmpty() ? (i == 4 ? QStringLiteral("Seçin veya yazın") : levels[i].label + " seçin")
                                          : value;
    // levels_ is declared with the base type because LevelField exists only in this source file.
    // The cast holds since the constructor stores nothing else there.
    static_cast<LevelField*>(field)->setValue(shown);
    field->setToolTip(components::plainToolTip(value));
    const QColor ink = value.isEmpty() ? theme::color(theme::faintInk)
                                       : (active ? theme::color(theme::ink) : theme::color(theme::mutedInk));
    QPalette pal = field->palette();
    pal.setColor(QPalette::ButtonText, ink);
    field->setPalette(pal);
    // sync only takes messages away, once their level has a value; showing them is left to
    // validate, so an untouched form does not open full of errors.
    if (!value.isEmpty()) levelErrors_[i]->hide();
  }
  const char* keys[] = {"apartmentNumber", "buildingName", "additionalText"};
  for (int i = 0; i < 3; ++i) {
    extras_[i]->setEnabled(enabled_);
    // The field being typed in is left alone, so its text and cursor are not disturbed by the
    // change it has just caused. The comparison spares the others a needless reset.
    if (!extras_[i]->hasFocus() && extras_[i]->text() != draft_->value(keys[i])) extras_[i]->setText(draft_->value(keys[i]));
  }
  const QString full = draft_->fullText();
  pinBox_->setVisible(!full.isEmpty());
  pinText_->setText(full);
  const bool required = draft_->pinRequired();
  const bool pin = draft_->point().has_value();
  // A point is there but the building number is still missing. The status line then asks for the
  // number first, so the map button is kept outlined instead of filled.
  const bool needsNumber = required && pin && draft_->value("buildingNumber").isEmpty();
  pinState_->setText(structured_address::pinStatus(*draft_));
  theme::applyTextStyle(pinState_, theme::TextStyle::small,
                        required ? theme::color(theme::warning)
                        : pin    ? theme::color(theme::brand)
                                 : theme::color(theme::mutedInk));
  const QColor iconColor = required ? theme::color(theme::warning)
                           : pin    ? theme::color(theme::brand)
                                    : theme::color(theme::faintInk);
  pinIcon_->setPixmap(
      theme::icon(pin ? QStringLiteral("place") : QStringLiteral("location_off"), iconColor).pixmap(theme::iconSize));
  // The button needs a complete address. It is hidden when the point is backed by a building point
  // and was not placed by hand; a pin placed by hand keeps it, so that it can be moved again.
  const bool showButton = draft_->complete() && !(pin && draft_->buildingPoint() && !draft_->manualPin());
  pinButton_->setVisible(showButton);
  pinButton_->setEnabled(enabled_);
  pinButton_->setText(required ? QStringLiteral("Haritada işaretle") : QStringLiteral("Haritada düzelt"));
  components::setButtonVariant(pinButton_, required && !needsNumber ? QStringLiteral("filled") : QStringLiteral("outlined"));
}

// Covers levels 0 to 3, as the building number is optional. The loop does not stop at the first
// empty level, so all the missing ones are marked in one pass.
bool StructuredAddressFields::validate() {
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    const bool empty = draft_ && draft_->value(addressLevels()[i].key).isEmpty();
    levelErrors_[i]->setText(addressLevels()[i].label + " seçin.");
    levelErrors_[i]->setVisible(empty);
    ok = ok && !empty;
  }
  return ok;
}

void StructuredAddressFields::openLevel(int level) {
  if (!draft_ || !enabled_ || !draft_->canSelect(level)) return;
  // Taken before the picker opens. If the draft changes in the meantime, the choice came from a
  // list that may no longer fit the levels above it, and it is dropped.
  const int revision = draft_->revision();
  QPointer<AddressDraft> draft(draft_);
  // The copy shares ownership of the flag, so it can still be read after the form is destroyed;
  // the form's destructor sets it to false.
  auto alive = alive_;
  optionPicker()(this, *draft_, level).then(this, [draft, alive, revision, level](const Task<std::optional<json::object>>& t) {
    if (t.isFailed() || !*alive || !draft || draft->disposed()) return;
    const auto result = t.get();
    if (result && draft->revision() == revision) draft->choose(level, *result);
  });
}

void StructuredAddressFields::pinFlow() {
  if (!draft_) return;
  const int revision = draft_->revision();
  const auto start = draft_->mapStart();
  std::optional<json::object> pin;
  // Only a pin placed by hand is passed on as the current one. A point from another source merely
  // leaves the picker without a pin, so its confirm button stays disabled until the user taps the
  // map.
  if (draft_->manualPin() && draft_->point()) pin = draft_->point();
  QPointer<AddressDraft> draft(draft_);
  // start pairs a point with its zoom. The 17.0 merely fills the argument when there is no start,
  // because the picker uses the zoom only together with a reference.
  pin_picker::pickDeliveryPin(this, draft_->fullText(), start ? std::optional<json::object>(start->first) : std::nullopt,
                              pin, start ? start->second : 17.0)
      .then(this, [draft, revision](const Task<std::optional<json::object>>& t) {
        if (t.isFailed() || !draft || draft->disposed()) return;
        const auto point = t.get();
        // Applied only if the draft is still at the revision the picker was opened with; otherwise
        // the point could land on a different address.
        if (point && draft->revision() == revision) draft->placePin(*point);
      });
}
