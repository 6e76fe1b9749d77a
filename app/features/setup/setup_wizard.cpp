/*
 * Runs the set-up dialog: area, two choice steps and a review, then the save. The widgets are
 * built once in the constructor; after that, handlers change answers_, area_, step_, error_ or
 * saving_ and call sync(), which redraws from those members. The rules themselves come from the
 * set-up model, asked through stepDone and firstOpen. A save may take two requests, first the
 * set-up and then the dispatch settings that differ, and savedSignature_ remembers that the first
 * went through so a retry can go on to the second. While saving_ is set, the handlers for choices,
 * steps and leaving do nothing.
 */
#include "features/setup/setup_wizard.h"

#include "core/api.h"
#include "core/contracts.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/dispatch/h3_dispatch_help.h"
#include "features/dispatch/h3_dispatch_help_button.h"
#include "features/zones/freehand.h"
#include "features/zones/zone_editor.h"
#include "features/zones/zone_help.h"
#include "domain/zone_records.h"
#include "features/zones/zones_view.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace operations_setup {

namespace json = boost::json;

// One shared set of replaceable functions, filled on first use with the real editor and help. It
// is handed out by reference, so a replacement applies to every wizard opened afterwards and to
// those already open.
SetupSeams& setupSeams() {
  static SetupSeams seams = [] {
    SetupSeams s;
    s.editArea = [](QWidget* context, Workspace& workspace, std::optional<json::object> area) {
      return zones::openZoneEditor(context, workspace, std::move(area), true)
          .next(nullptr, [](const Task<json::value>& t) -> std::optional<json::object> {
            const json::value& result = t.get();
            // Anything but a non-empty object means no area was drawn, and the caller then keeps
            // the area it has.
            if (!result.is_object() || result.get_object().empty()) return std::nullopt;
            return result.get_object();
          });
    };
    s.offerSubzone = [](QWidget* context, Workspace& workspace) { return zones::offerSubzone(context, workspace); };
    s.hasHelp = [](const QString& key) { return h3_dispatch_help::h3DispatchHelpFor(key).has_value(); };
    s.showHelp = [](QWidget* context, const QString& key, const QString& label) {
      h3_dispatch_help::showH3DispatchHelp(context, key, label);
    };
    return s;
  }();
  return seams;
}

namespace {

// Same order as kStepIds and as the pages in build(); the step index is used for all three.
const char* const kStepLabels[4] = {"Çalışma Alanı", "Otomatik Atama", "Kurye Havuzu", "Özet"};

QString stepLabel(int i) { return QString::fromUtf8(kStepLabels[i]); }

QString areaName(const json::object& area) {
  const QString name = data::textOf(data::member(area, "name")).trimmed();
  return name.isEmpty() ? QStringLiteral("Ana Çalışma Alanı") : name;
}

// Empty text means the record has no id. reloadSetup relies on this so that two areas without ids
// are not taken for the same one.
QString idOf(const json::object& record) {
  const auto& id = data::member(record, "id");
  return id.is_null() ? QString() : data::textOf(id);
}

QLabel* label(const QString& text, theme::TextStyle style, QWidget* parent, QColor color = QColor()) {
  return components::makeLabel(text, style, parent, color);
}

}  // namespace

OperationsSetupWizard::OperationsSetupWizard(Workspace& workspace, json::object setup, QWidget* parent)
    : QDialog(parent), workspace_(workspace), setup_(std::move(setup)) {
  setObjectName(QStringLiteral("operations-setup-wizard"));
  setWindowTitle(QStringLiteral("Kurulum Sihirbazı"));
  view_ = setup_;
  // Any status other than COMPLETED counts as a first run. That leaves the choices unset, sends
  // the first save to the complete path and changes the final button's text.
  firstRun_ = data::textOf(data::member(setup_, "status")) != QLatin1String("COMPLETED");
  answers_ = setupInitialAnswers(view_, firstRun_);
  // Taken before the user can touch anything, as the mark leave() compares against.
  initialSignature_ = answers_.signature();
  area_ = data::obj(data::member(setup_, "mainServiceArea"));
  // Must come before the resize and sync below: resizeEvent uses rail_ and sync() uses nearly
  // every widget without a null check.
  build();
  const QWidget* window = parent ? parent->window() : nullptr;
  // Leaves 48 pixels of the parent window free, within 640 to 1100 wide and 560 to 820 high. A
  // window of 1000 by 700 gives 952 by 652, and one 600 wide still gives 640.
  const QSize room = window ? window->size() - QSize(48, 48) : QSize(1100, 820);
  resize(std::min(1100, std::max(640, room.width())), std::min(820, std::max(560, room.height())));
  sync();
}

OperationsSetupWizard::~OperationsSetupWizard() = default;

// ---- layout --------------------------------------------------------------------------------

void OperationsSetupWizard::build() {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  rail_ = new QFrame(this);
  rail_->setObjectName(QStringLiteral("setup-rail"));
  rail_->setFixedWidth(240);
  theme::setRole(rail_, "rail");
  auto* railLayout = new QVBoxLayout(rail_);
  railLayout->setContentsMargins(16, 24, 16, 16);
  railLayout->setSpacing(6);
  railTitle_ = label(QString(), theme::TextStyle::sectionTitle, rail_);
  railLayout->addWidget(railTitle_);
  railLayout->addSpacing(12);
  for (int i = 0; i < 4; ++i) {
    auto* entry = new QPushButton(rail_);
    entry->setObjectName(QStringLiteral("rail-%1").arg(i));
    entry->setFlat(true);
    entry->setMinimumHeight(40);
    entry->setCursor(Qt::PointingHandCursor);
    auto* h = new QHBoxLayout(entry);
    h->setContentsMargins(10, 6, 10, 6);
    h->setSpacing(10);
    auto* circle = new QLabel(entry);
    circle->setFixedSize(24, 24);
    circle->setAlignment(Qt::AlignCenter);
    // The number and the text lie on top of the button, so they let the mouse through to it.
    circle->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* text = label(stepLabel(i), theme::TextStyle::body, entry);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    h->addWidget(circle);
    h->addWidget(text, 1);
    connect(entry, &QPushButton::clicked, this, [this, i] {
      // A step can be opened by hand only up to the first unfinished one; going back is free.
      if (!saving_ && i <= firstOpen()) showStep(i);
    });
    railEntries_ << entry;
    railCircles_ << circle;
    railLabels_ << text;
    railLayout->addWidget(entry);
  }
  railLayout->addStretch(1);
  outer->addWidget(rail_);

  auto* main = new QWidget(this);
  auto* column = new QVBoxLayout(main);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  progress_ = new QProgressBar(main);
  progress_->setObjectName(QStringLiteral("setup-progress"));
  // Three steps can be done; the review adds nothing to the count, so the bar is full once it can
  // be reached.
  progress_->setRange(0, 3);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(3);
  theme::setRole(progress_, "steps");
  column->addWidget(progress_);

  stack_ = new QStackedWidget(main);
  // The array order is the step order. These builders also set the member pointers that the sync
  // methods use, so all four have to run before the first sync().
  QWidget* steps[4] = {buildAreaStep(), buildChoiceStep(1), buildChoiceStep(2), buildReviewStep()};
  for (int i = 0; i < 4; ++i) {
    auto* scroll = new QScrollArea(stack_);
    scroll->setObjectName(QStringLiteral("setup-step-%1").arg(i));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->setContentsMargins(32, 28, 32, 24);
    v->setSpacing(16);
    v->addWidget(label(QStringLiteral("Adım %1 / 4").arg(i + 1), theme::TextStyle::label, page,
                       QColor(theme::mutedInk)));
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(label(stepLabel(i), theme::TextStyle::pageTitle, page));
    if (i == 0) titleRow->addWidget(new OperationZoneHelpButton(QStringLiteral("mainServiceArea"), page));
    titleRow->addStretch(1);
    v->addLayout(titleRow);
    v->addWidget(steps[i]);
    v->addStretch(1);
    scroll->setWidget(page);
    pages_ << scroll;
    stack_->addWidget(scroll);
  }
  column->addWidget(stack_, 1);

  // The button sits inside the banner, so it can only be seen while an error is shown; sync()
  // shows it only after a conflict.
  reloadButton_ = components::makeButton(QStringLiteral("Güncel kurulumu yükle"), QStringLiteral("outlined"));
  reloadButton_->setObjectName(QStringLiteral("setup-reload"));
  connect(reloadButton_, &QPushButton::clicked, this, &OperationsSetupWizard::reloadSetup);
  banner_ = new components::InlineBanner(QString(), Tone::danger, {.trailing = reloadButton_}, main);
  banner_->setObjectName(QStringLiteral("setup-error"));
  auto* bannerBox = new QVBoxLayout;
  bannerBox->setContentsMargins(32, 0, 32, 8);
  bannerBox->addWidget(banner_);
  column->addLayout(bannerBox);

  auto* footer = new QFrame(main);
  footer->setObjectName(QStringLiteral("setup-footer"));
  theme::setRole(footer, "top-rule");
  auto* f = new QHBoxLayout(footer);
  f->setContentsMargins(24, 12, 24, 12);
  f->setSpacing(8);
  hint_ = label(QString(), theme::TextStyle::small, footer, QColor(theme::mutedInk));
  hint_->setObjectName(QStringLiteral("setup-hint"));
  f->addWidget(hint_, 1);
  cancel_ = components::makeButton(QStringLiteral("Vazgeç"), QStringLiteral("muted"), footer);
  cancel_->setObjectName(QStringLiteral("setup-cancel"));
  // In a dialog, Enter in a line edit presses an auto-default button. With this off, confirming a
  // number cannot cancel the set-up or move it on.
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &OperationsSetupWizard::leave);
  back_ = components::makeButton(QStringLiteral("Geri"), QStringLiteral("outlined"), footer);
  back_->setObjectName(QStringLiteral("setup-back"));
  back_->setAutoDefault(false);
  connect(back_, &QPushButton::clicked, this, &OperationsSetupWizard::back);
  next_ = components::makeButton(QString(), QStringLiteral("filled"), footer);
  next_->setObjectName(QStringLiteral("setup-next"));
  next_->setAutoDefault(false);
  // The button itself has no text. Its caption is a child label that can show the busy state,
  // which is why syncFooter sets the accessible name separately.
  auto* nextLayout = new QHBoxLayout(next_);
  nextLayout->setContentsMargins(16, 0, 16, 0);
  nextLabel_ = new components::BusyLabel(QString(), false, QColor(theme::white), 18, next_);
  theme::applyTextStyle(nextLabel_->label(), theme::TextStyle::button, QColor(theme::white));
  nextLayout->addWidget(nextLabel_, 0, Qt::AlignCenter);
  next_->setMinimumWidth(170);
  connect(next_, &QPushButton::clicked, this, &OperationsSetupWizard::next);
  f->addWidget(cancel_);
  f->addWidget(back_);
  f->addWidget(next_);
  column->addWidget(footer);
  outer->addWidget(main, 1);
}

// Builds the card without texts; syncArea fills in the title, size, names and button caption from
// area_.
QWidget* OperationsSetupWizard::buildAreaStep() {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("setup-area-card"));
  areaCard_ = card;
  auto* h = new QHBoxLayout(card);
  h->setContentsMargins(20, 18, 20, 18);
  h->setSpacing(14);
  areaIcon_ = new QLabel(card);
  areaIcon_->setFixedSize(28, 28);
  h->addWidget(areaIcon_, 0, Qt::AlignTop);
  auto* v = new QVBoxLayout;
  v->setSpacing(4);
  areaTitle_ = label(QString(), theme::TextStyle::sectionTitle, card);
  areaTitle_->setObjectName(QStringLiteral("setup-area-title"));
  areaSize_ = label(QString(), theme::TextStyle::body, card, QColor(theme::mutedInk));
  areaSize_->setObjectName(QStringLiteral("setup-area-size"));
  areaNames_ = label(QString(), theme::TextStyle::small, card, QColor(theme::mutedInk));
  areaNames_->setObjectName(QStringLiteral("setup-area-names"));
  areaNames_->setWordWrap(true);
  v->addWidget(areaTitle_);
  v->addWidget(areaSize_);
  v->addWidget(areaNames_);
  h->addLayout(v, 1);
  editArea_ = components::makeButton(QString(), QStringLiteral("outlined"), card);
  editArea_->setObjectName(QStringLiteral("edit-area"));
  editArea_->setAutoDefault(false);
  connect(editArea_, &QPushButton::clicked, this, &OperationsSetupWizard::editArea);
  h->addWidget(editArea_, 0, Qt::AlignTop);
  return card;
}

QWidget* OperationsSetupWizard::choiceRow(const QString& name, const QString& title, const QString& falseLabel,
                                          const QString& trueLabel, bool falseFirst) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("choice-") + name);
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(8);
  v->addWidget(label(title, theme::TextStyle::bodyStrong, box));
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  auto make = [&](bool value, const QString& text) {
    auto* tile = new QPushButton(text, box);
    // The bare caption is kept apart because syncChoices puts a marker before it on every redraw.
    // Reading it back from the button's own text would pile the markers up.
    tile->setProperty("plainText", text);
    tile->setObjectName(QStringLiteral("option-%1-%2").arg(name, value ? QStringLiteral("true") : QStringLiteral("false")));
    tile->setCheckable(true);
    tile->setAutoDefault(false);
    tile->setMinimumHeight(52);
    tile->setCursor(Qt::PointingHandCursor);
    theme::setRole(tile, "option-tile");
    // A click on a checkable button flips its mark first. choose() then ends in sync(), which sets
    // the marks from the answers again, so clicking the selected tile does not deselect it.
    connect(tile, &QPushButton::clicked, this, [this, name, value] { choose(name, value); });
    return tile;
  };
  QPushButton* off = make(false, falseLabel);
  QPushButton* on = make(true, trueLabel);
  if (falseFirst) {
    row->addWidget(off, 1);
    row->addWidget(on, 1);
  } else {
    row->addWidget(on, 1);
    row->addWidget(off, 1);
  }
  v->addLayout(row);
  // Stored as off, then on, whatever the order on screen. syncChoices tells the value of a tile by
  // its place in this pair.
  tiles_.insert(name, {off, on});
  return box;
}

QWidget* OperationsSetupWizard::fieldsCard(const QString& step) {
  auto* card = new QFrame;
  card->setObjectName(QStringLiteral("setup-fields-") + step);
  theme::setRole(card, "card");
  auto* grid = new QVBoxLayout(card);
  grid->setContentsMargins(16, 12, 16, 12);
  grid->setSpacing(10);
  for (const auto& f : setupFields(step)) {
    const QString key = QLatin1String(f.key);
    auto* row = new QWidget(card);
    row->setObjectName(QStringLiteral("setup-number-") + key);
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(8);
    auto* name = label(f.label, theme::TextStyle::body, row);
    name->setWordWrap(true);
    h->addWidget(name, 1);
    // Help is optional twice over: the seam may be empty, and a key may have no help text. In both
    // cases the row simply gets no button.
    if (setupSeams().hasHelp && setupSeams().hasHelp(key)) {
      const QString text = f.label;
      auto* help = new H3DispatchHelpButton(
          text,
          [this, key, text] {
            if (setupSeams().showHelp) setupSeams().showHelp(this, key, text);
          },
          row);
      help->setObjectName(QStringLiteral("h3-help-button-") + key);
      h->addWidget(help);
    }
    auto* inputColumn = new QVBoxLayout;
    inputColumn->setSpacing(2);
    auto* input = new QLineEdit(row);
    input->setObjectName(QStringLiteral("setup-input-") + key);
    input->setFixedWidth(150);
    input->setAlignment(Qt::AlignRight);
    input->setText(answers_.value(key));
    auto* unit = components::makeLabel(f.unit, theme::TextStyle::body, row, QColor(theme::mutedInk));
    unit->setFixedWidth(44);
    // textEdited fires only for the user's typing, so the setText call in setValue does not come
    // back here.
    connect(input, &QLineEdit::textEdited, this, [this, key](const QString& text) { setValue(key, text); });
    auto* error = label(QString(), theme::TextStyle::small, row, QColor(theme::danger));
    error->setObjectName(QStringLiteral("setup-input-error-") + key);
    error->setFixedWidth(200);
    error->setWordWrap(true);
    // Room for two lines and 2 pixels more: a line spacing of 16 gives 34. A longer message cannot
    // push the rows below it further down.
    error->setMaximumHeight(error->fontMetrics().lineSpacing() * 2 + 2);
    auto* inputRow = new QHBoxLayout;
    inputRow->setSpacing(6);
    inputRow->addWidget(input);
    inputRow->addWidget(unit);
    inputColumn->addLayout(inputRow);
    inputColumn->addWidget(error);
    h->addLayout(inputColumn);
    // The two maps share their keys; syncFields looks up the error label by the input's key and
    // uses it without a null check.
    inputs_.insert(key, input);
    fieldErrors_.insert(key, error);
    grid->addWidget(row);
  }
  return card;
}

QWidget* OperationsSetupWizard::buildChoiceStep(int index) {
  auto* box = new QWidget;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(20);
  if (index == 1) {
    v->addWidget(choiceRow(QStringLiteral("automatic"), QStringLiteral("Otomatik Atama"), QStringLiteral("Kapalı"),
                           QStringLiteral("Açık"), false));
    // The standard values stand first here, whereas the other two choices put "on" first.
    customRow_ = choiceRow(QStringLiteral("custom"), QStringLiteral("Değerler"), QStringLiteral("Varsayılan"),
                           QStringLiteral("Özelleştir"), true);
    v->addWidget(customRow_);
    automaticFields_ = fieldsCard(QStringLiteral("automatic"));
    v->addWidget(automaticFields_);
  } else {
    v->addWidget(choiceRow(QStringLiteral("pool"), QStringLiteral("Kurye Havuzu"), QStringLiteral("Kapalı"),
                           QStringLiteral("Açık"), false));
    poolFields_ = fieldsCard(QStringLiteral("pool"));
    v->addWidget(poolFields_);
  }
  return box;
}

QWidget* OperationsSetupWizard::buildReviewStep() {
  auto* box = new QWidget;
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(12);
  // One card for each step before the review; the card index doubles as the step its change button
  // opens.
  for (int i = 0; i < 3; ++i) {
    auto* card = new QFrame(box);
    const QString id = QString::fromLatin1(kStepIds[i]);
    card->setObjectName(QStringLiteral("review-") + id);
    theme::setRole(card, "card");
    auto* cv = new QVBoxLayout(card);
    cv->setContentsMargins(16, 12, 16, 12);
    cv->setSpacing(6);
    auto* head = new QHBoxLayout;
    head->addWidget(label(QStringLiteral("%1. %2").arg(i + 1).arg(stepLabel(i)), theme::TextStyle::sectionTitle, card), 1);
    auto* change = components::makeButton(QStringLiteral("Değiştir"), QStringLiteral("text"), card);
    change->setObjectName(QStringLiteral("review-change-") + id);
    change->setAutoDefault(false);
    connect(change, &QPushButton::clicked, this, [this, i] {
      if (!saving_) showStep(i);
    });
    head->addWidget(change);
    reviewChange_ << change;
    cv->addLayout(head);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    cv->addLayout(lines);
    reviewLines_.insert(id, lines);
    // Fixed rows, filled in place: the area has one, automatic two, the pool three.
    const int rows = i == 0 ? 1 : (i == 1 ? 2 : 3);
    for (int r = 0; r < rows; ++r) {
      auto* row = new QWidget(card);
      row->setObjectName(QStringLiteral("review-%1-%2").arg(id).arg(r));
      auto* h = new QHBoxLayout(row);
      h->setContentsMargins(0, 0, 0, 0);
      // syncReview writes to a row only if it has exactly two direct labels, the name first and
      // the value second. Another label in the row would stop it from being filled.
      h->addWidget(label(QString(), theme::TextStyle::body, row, QColor(theme::mutedInk)), 3);
      h->addWidget(label(QString(), theme::TextStyle::bodyStrong, row), 2);
      lines->addWidget(row);
    }
    if (i == 0) reviewArea_ = nullptr;
    v->addWidget(card);
  }
  return box;
}

// ---- state ---------------------------------------------------------------------------------

bool OperationsSetupWizard::stepDone(int index) const {
  return setupStepDone(QString::fromLatin1(kStepIds[index]), answers_, view_, operation_zones::zoneHasArea(area_));
}

// The first unfinished step, or 3 when all are done. With the area drawn, automatic unanswered and
// the pool answered it gives 1, so the pool step is not open by hand yet.
int OperationsSetupWizard::firstOpen() const {
  for (int i = 0; i < 3; ++i) {
    if (!stepDone(i)) return i;
  }
  return 3;
}

bool OperationsSetupWizard::railShown() const { return rail_ && !rail_->isHidden(); }

void OperationsSetupWizard::showStep(int index) {
  // Out-of-range numbers are held to 0..3, because step_ indexes the pages and labels directly.
  step_ = std::clamp(index, 0, 3);
  sync();
  // Comes after sync() has switched the page, so a step opens at its top even if it was left
  // scrolled down.
  pages_[step_]->verticalScrollBar()->setValue(0);
}

// A name other than the three leaves the answers as they are. The old error is dropped since it
// spoke of the answers before this change.
void OperationsSetupWizard::choose(const QString& name, bool value) {
  if (saving_) return;
  if (name == QLatin1String("automatic")) answers_ = answers_.copyWith(value);
  else if (name == QLatin1String("custom")) answers_ = answers_.copyWith(std::nullopt, value);
  else if (name == QLatin1String("pool")) answers_ = answers_.copyWith(std::nullopt, std::nullopt, value);
  error_.reset();
  sync();
}

void OperationsSetupWizard::setValue(const QString& key, const QString& text) {
  answers_ = answers_.withValue(key, text);
  // While the user types, the input already holds this text, and the comparison avoids a setText
  // that would move the cursor. It matters only when the value comes from code.
  if (auto* input = inputs_.value(key); input && input->text() != text) input->setText(text);
  error_.reset();
  sync();
}

void OperationsSetupWizard::setArea(json::object area) {
  area_ = std::move(area);
  error_.reset();
  sync();
}

void OperationsSetupWizard::editArea() {
  if (saving_) return;
  if (!setupSeams().editArea) {
    components::notice(this, QStringLiteral("Alan düzenleyici şu anda açılamıyor."), true);
    return;
  }
  // An empty object is passed as "no area", so the editor is not given an empty record to change.
  std::optional<json::object> current;
  if (!area_.empty()) current = area_;
  // The editor may finish after the wizard is gone, hence the guarded pointer. A failure or a
  // closed editor changes nothing; only a drawn area replaces the current one.
  QPointer<OperationsSetupWizard> self(this);
  setupSeams().editArea(this, workspace_, current).then(this, [self](const Task<std::optional<json::object>>& t) {
    if (!self || t.isFailed()) return;
    const auto& drawn = t.get();
    if (drawn) self->setArea(*drawn);
  });
}

// The review step always counts as done, so at the last step this check lets everything through
// and submit() looks at the earlier steps itself.
void OperationsSetupWizard::next() {
  if (saving_ || !stepDone(step_)) return;
  if (step_ < 3) {
    error_.reset();
    showStep(step_ + 1);
    return;
  }
  submit();
}

void OperationsSetupWizard::back() {
  if (saving_ || step_ == 0) return;
  showStep(step_ - 1);
}

void OperationsSetupWizard::setError(std::optional<QString> error) {
  error_ = std::move(error);
  sync();
}

void OperationsSetupWizard::submit() {
  if (saving_) return;
  // An earlier step can be open again by now, for example after a reload brought an area without a
  // shape. The user is taken to that step rather than shown an error on the review.
  if (const int open = firstOpen(); open < 3) {
    step_ = open;
    setError(QStringLiteral("Bu adımdaki seçimleri tamamlayın."));
    return;
  }
  json::object built;
  try {
    built = buildOperationsSetupPayload(answers_, area_, view_);
  } catch (...) {
    // a stamp of another kind is never sent: the set-up is read again
    setError(api::friendlyError(std::current_exception()));
    reloadSetup();
    return;
  }
  // Projected and checked here, so a body the schema refuses is reported without any request being
  // sent.
  auto [body, schemaError] =
      prepareOperationsSetupPayload(Contracts::schema("CompleteCenterOperationsSetupInputSchema"), built);
  if (schemaError) {
    setError(*schemaError);
    return;
  }
  // Set only once the local checks have passed. From here every path has to clear it again, or the
  // dialog stays locked.
  saving_ = true;
  conflict_ = false;
  error_.reset();
  sync();

  // Taken from the built body before the projection, together with the answers, and fixed now so
  // that the reply handler records what was really sent.
  const QString identity = saveIdentity(answers_, built);
  QString setupPath;
  QString h3Path;
  try {
    setupPath = api::path(QStringLiteral("centers"), workspace_.centerId(), QStringLiteral("operations-setup"));
    h3Path = api::path(QStringLiteral("centers"), workspace_.centerId(), QStringLiteral("h3-dispatch-settings"));
  } catch (const ApiException& e) {
    saving_ = false;
    setError(e.message());
    return;
  }
  Api& api = workspace_.api();
  QPointer<OperationsSetupWizard> self(this);
  struct Flow {
    std::optional<json::object> reply;
  };
  // Shared by both continuations, so the first reply is still at hand when the second request has
  // ended.
  auto flow = std::make_shared<Flow>();

  Task<void> sent = resolvedTask();
  // If these same answers and this area were already accepted, an earlier try failed at the
  // dispatch settings. The set-up is then not sent again and the chain starts from a finished
  // task.
  if (!savedSignature_ || *savedSignature_ != identity) {
    const bool complete = firstRun_ && !savedSignature_;
    sent = api.mutate(complete ? setupPath + QStringLiteral("/complete") : setupPath, body,
                      complete ? QStringLiteral("POST") : QStringLiteral("PATCH"))
               .next(this, [self, flow, identity](const Task<json::value>& t) {
                 // only a reply that is the set-up is taken for it; never an empty one
                 std::optional<json::object> reply = api::changedRecord(t.get());
                 if (!self) return;
                 if (reply && !reply->empty()) {
                   // Members are laid over the known record one by one, so those the reply leaves
                   // out keep their values. The area is read after that, which gives the wizard
                   // the saved version of what it drew.
                   for (const auto& member : *reply) self->view_[member.key()] = member.value();
                   const json::object merged = data::obj(data::member(self->view_, "mainServiceArea"));
                   if (!merged.empty()) self->area_ = merged;
                 }
                 // Recorded before the second request starts; if that one fails, pressing save
                 // again goes straight to the dispatch settings.
                 self->savedSignature_ = identity;
                 if (reply) flow->reply = std::move(*reply);
               });
  }
  sent.next(this, [self, h3Path, &api](const Task<void>& t) -> Task<json::value> {
        // Lets a failure of the first request pass on to the last handler, so the settings are not
        // sent after a refused set-up.
        t.get();
        if (!self) return resolvedTask(json::value());
        // Compared with view_ after the merge, so settings the first reply already shows at their
        // target are not sent twice. With no difference there is no second request.
        json::object changes = setupH3Changes(self->answers_, self->view_);
        if (changes.empty()) return resolvedTask(json::value());
        // Read from the merged view because the first save may have moved the stamp; the one from
        // opening the wizard could then be taken for a conflict. A null stamp is left out.
        json::value stamp = api::stampAsRead(data::member(self->view_, "updatedAt"), api::Stamp::text);
        if (!stamp.is_null()) changes["expectedUpdatedAt"] = std::move(stamp);
        return api.mutate(h3Path, changes, QStringLiteral("PATCH"));
      })
      .then(this, [self, flow](const Task<json::value>& t) {
        if (!self) return;
        self->saving_ = false;
        try {
          const json::object h3 = api::changedRecord(t.get()).value_or(json::object());
          json::object result = flow->reply ? *flow->reply : self->view_;
          // The later stamp goes into both the result and view_, so whoever uses either next holds
          // the newest one.
          if (const auto& stamp = data::member(h3, "updatedAt"); !stamp.is_null()) {
            result["updatedAt"] = stamp;
            self->view_["updatedAt"] = stamp;
          }
          // Keeps the result from being empty, so it can be told from a wizard that ended without
          // saving.
          if (result.empty()) result = json::object{{"ok", true}};
          self->finishWith(std::move(result));
        } catch (const ApiException& e) {
          // Status 409 means the record changed elsewhere, and only then is the reload button
          // offered. It is set before setError, whose sync() draws the button.
          self->conflict_ = e.statusCode() == 409;
          self->setError(e.message());
        } catch (...) {
          self->setError(api::friendlyError(std::current_exception()));
        }
      });
}

void OperationsSetupWizard::finishWith(json::object result) {
  result_ = std::move(result);
  sync();
  accept();
}

void OperationsSetupWizard::reloadSetup() {
  if (saving_) return;
  QString setupPath;
  try {
    setupPath = api::path(QStringLiteral("centers"), workspace_.centerId(), QStringLiteral("operations-setup"));
  } catch (const ApiException& e) {
    setError(e.message());
    return;
  }
  // Reuses the saving lock, so nothing can be changed or sent while the record is on its way.
  saving_ = true;
  sync();
  QPointer<OperationsSetupWizard> self(this);
  workspace_.api().request(setupPath).then(this, [self](const Task<json::value>& t) {
    if (!self) return;
    self->saving_ = false;
    try {
      json::object fresh = api::recordOf(t.get());
      // Worked out before view_ is replaced, since it asks whether the area in hand is the main
      // area of the old record.
      const QString areaId = idOf(self->area_);
      const bool wasMain =
          !areaId.isEmpty() && areaId == idOf(data::obj(data::member(self->view_, "mainServiceArea")));
      self->view_ = fresh;
      // The fresh record may no longer hold what was saved before, so the next save sends the
      // set-up again.
      self->savedSignature_.reset();
      // The record's own area, or none, gives way to the fresh one. An area with a different id,
      // or without one, is the user's choice and stays, as do the answers.
      if (wasMain || self->area_.empty()) self->area_ = data::obj(data::member(fresh, "mainServiceArea"));
      self->conflict_ = false;
      // Goes through the error banner although the load succeeded, so the message stays in view
      // until the next change.
      self->setError(QStringLiteral("Güncel kurulum yüklendi. Seçimlerinizi kontrol edip yeniden kaydedin."));
    } catch (...) {
      self->setError(api::friendlyError(std::current_exception()));
    }
  });
}

void OperationsSetupWizard::leave() {
  // leaving_ keeps a second Escape or click from opening another question while one is on screen.
  if (saving_ || leaving_) return;
  const bool changed = answers_.signature() != initialSignature_ ||
                       idOf(area_) != idOf(data::obj(data::member(setup_, "mainServiceArea")));
  if (!changed) {
    QDialog::reject();
    return;
  }
  leaving_ = true;
  QPointer<OperationsSetupWizard> self(this);
  components::confirm(this, QStringLiteral("Kurulumdan Çık"), QStringLiteral("Seçimleriniz kaydedilmeyecek."),
                      QStringLiteral("Çık"))
      .then(this, [self](const Task<bool>& t) {
        if (!self) return;
        self->leaving_ = false;
        // Names the base class on purpose: this class's reject() calls leave(), which would ask
        // the question again instead of closing.
        if (t.isOk() && t.get()) self->QDialog::reject();
      });
}

// QDialog closes through reject() on the window's close button too, so that way out also asks
// about unsaved choices.
void OperationsSetupWizard::reject() { leave(); }

void OperationsSetupWizard::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    leave();
    return;
  }
  QDialog::keyPressEvent(event);
}

void OperationsSetupWizard::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  // Narrow windows lose the rail; the footer buttons still lead through all the steps.
  rail_->setVisible(width() >= kRailFrom);
}

// ---- drawing -------------------------------------------------------------------------------

void OperationsSetupWizard::sync() {
  // Redraws everything from the members and changes none of the answers, so it can be called after
  // any change. Callers set all their members first, as one call shows them together.
  stack_->setCurrentIndex(step_);
  int done = 0;
  for (int i = 0; i < 3; ++i) done += stepDone(i) ? 1 : 0;
  progress_->setValue(done);
  syncRail();
  syncArea();
  syncChoices();
  syncFields();
  syncReview();
  banner_->setVisible(error_.has_value());
  banner_->setText(error_.value_or(QString()));
  reloadButton_->setVisible(conflict_);
  reloadButton_->setEnabled(!saving_);
  syncFooter();
}

void OperationsSetupWizard::syncRail() {
  railTitle_->setText(firstRun_ ? QStringLiteral("İlk Kurulum") : QStringLiteral("Kurulum Sihirbazı"));
  const int open = firstOpen();
  for (int i = 0; i < 4; ++i) {
    // stepDone(3) is always true, so the review is left out here; otherwise it would carry a check
    // mark from the start.
    const bool done = i < 3 && stepDone(i);
    const bool shown = i == step_;
    auto* circle = railCircles_[i];
    circle->setText(done ? QStringLiteral("✓") : QString::number(i + 1));
    theme::setRole(circle, "step");
    theme::setStyleProperty(circle, "on", done || shown);
    const bool reachable = i <= open;
    railEntries_[i]->setEnabled(reachable && !saving_);
    theme::setRole(railEntries_[i], "rail-entry");
    theme::setStyleProperty(railEntries_[i], "on", shown);
    QFont font = railLabels_[i]->font();
    font.setBold(shown);
    railLabels_[i]->setFont(font);
    QPalette p = railLabels_[i]->palette();
    p.setColor(QPalette::WindowText, QColor(reachable ? theme::ink : theme::faintInk));
    railLabels_[i]->setPalette(p);
    railEntries_[i]->setAccessibleName(stepLabel(i));
  }
}

void OperationsSetupWizard::syncArea() {
  // Two different things: an area record can exist without a usable shape. It then shows its name
  // and size but not the finished look, and the step stays open.
  const bool hasArea = !area_.empty();
  const bool ready = operation_zones::zoneHasArea(area_);
  theme::setRole(areaCard_, "area-card");
  theme::setStyleProperty(areaCard_, "on", ready);
  areaIcon_->setPixmap(theme::iconPixmap(ready ? QStringLiteral("check_circle") : QStringLiteral("map"),
                                         QColor(ready ? theme::brand : theme::mutedInk), 28));
  areaTitle_->setText(hasArea ? areaName(area_) : QStringLiteral("Henüz Alan Seçilmedi"));
  areaSize_->setVisible(hasArea);
  areaSize_->setText(operation_zones::zoneSizeLabel(area_));
  QStringList names;
  for (const auto& a : freehand::areasOf(area_)) names << operation_zones::areaLabel(a.get_object());
  names.removeAll(QString());
  areaNames_->setVisible(hasArea && !names.isEmpty());
  areaNames_->setText(names.join(QStringLiteral(" · ")));
  editArea_->setText(hasArea ? QStringLiteral("Alanı Değiştir") : QStringLiteral("Haritada Alanı Belirle"));
  editArea_->setEnabled(!saving_);
}

void OperationsSetupWizard::syncChoices() {
  auto set = [this](const QString& name, const std::optional<bool>& value) {
    const auto tiles = tiles_.value(name);
    for (QPushButton* tile : {tiles.first, tiles.second}) {
      // No tile is selected while the answer is unset. For a stored false, the first tile compares
      // false with false and is selected; the second does not match.
      const bool selected = value && (*value == (tile == tiles.second));
      tile->setChecked(selected);
      tile->setText((selected ? QStringLiteral("◉  ") : QStringLiteral("○  ")) + tile->property("plainText").toString());
      tile->setAccessibleDescription(selected ? QStringLiteral("seçili") : QString());
      tile->setEnabled(!saving_);
    }
  };
  set(QStringLiteral("automatic"), answers_.automatic());
  set(QStringLiteral("custom"), answers_.custom());
  set(QStringLiteral("pool"), answers_.pool());
  const bool automaticOn = answers_.automatic().value_or(false);
  customRow_->setVisible(automaticOn);
  // Follows the same conditions as setupVisibleFields, so the fields on screen are the ones
  // checked for errors.
  automaticFields_->setVisible(automaticOn && answers_.custom());
  poolFields_->setVisible(answers_.pool().value_or(false));
}

void OperationsSetupWizard::syncFields() {
  const auto errors = setupFieldErrors(answers_, view_);
  // All inputs are visited, shown or not. Hidden fields have no entry in the errors, which clears
  // any message left from when they were visible.
  for (auto it = inputs_.begin(); it != inputs_.end(); ++it) {
    it.value()->setEnabled(!saving_);
    auto* error = fieldErrors_.value(it.key());
    error->setText(errors.value(it.key()));
    error->setVisible(errors.contains(it.key()));
  }
}

void OperationsSetupWizard::syncReview() {
  auto fill = [this](const QString& id, const QList<QPair<QString, QString>>& lines) {
    auto* layout = reviewLines_.value(id);
    // Goes over the rows that exist and hides those without a line, so a card shrinks when a
    // choice is switched off.
    for (int r = 0; r < layout->count(); ++r) {
      QWidget* row = layout->itemAt(r)->widget();
      const auto labels = row->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
      row->setVisible(r < lines.size());
      if (r < lines.size() && labels.size() == 2) {
        labels[0]->setText(lines[r].first);
        labels[1]->setText(lines[r].second);
      }
    }
  };
  // One line: the area's name and its size, or only "Seçilmedi".
  fill(QStringLiteral("area"), {area_.empty() ? qMakePair(QString(), QStringLiteral("Seçilmedi"))
                                              : qMakePair(areaName(area_), operation_zones::zoneSizeLabel(area_))});
  QList<QPair<QString, QString>> automatic;
  QList<QPair<QString, QString>> pool;
  for (const auto& line : setupReviewLines(answers_)) {
    (line.step == QLatin1String("automatic") ? automatic : pool) << qMakePair(line.label, line.value);
  }
  fill(QStringLiteral("automatic"), automatic);
  fill(QStringLiteral("pool"), pool);
  for (auto* change : reviewChange_) change->setEnabled(!saving_);
}

void OperationsSetupWizard::syncFooter() {
  const bool done = stepDone(step_);
  // The hint keeps its place in the row, so the buttons never move.
  QString hint;
  // The hint gives way to the error banner, so the two never speak at once. The review step counts
  // as done and shows no hint.
  if (!error_ && !done) {
    hint = step_ == 0 ? QStringLiteral("Devam etmek için ana çalışma alanını belirleyin.") : QStringLiteral("Bir seçenek seçin.");
  }
  hint_->setText(hint);
  cancel_->setEnabled(!saving_);
  back_->setVisible(step_ > 0);
  back_->setEnabled(!saving_);
  QString label = QStringLiteral("İleri");
  if (step_ == 3) label = firstRun_ ? QStringLiteral("Kurulumu Tamamla") : QStringLiteral("Kaydet");
  nextLabel_->label()->setText(label);
  nextLabel_->setBusy(saving_);
  next_->setAccessibleName(label);
  // The same condition next() tests, so the button looks usable exactly when a click would do
  // something.
  next_->setEnabled(!saving_ && done);
}

}  // namespace operations_setup
