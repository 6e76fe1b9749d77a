/*
 * Edits one service record in a modal form and hands the reply back as a task. The constructor
 * picks the schema variant and fills values_, the one set of values from which the fields, the
 * header, the caller's check and submit work. A submit passes the fields' checks, the caller's
 * check and the schema's validation before anything is sent, then waits for the workspace refresh
 * before it accepts. The flag leaving_ guards the ways out: reject and closeEvent do nothing until
 * cancel or a finished submit has set it.
 */
#include "kit/forms/contract_dialog.h"

#include "core/api.h"
#include "core/contracts.h"
#include "core/data.h"
#include "core/workspace.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/field_label.h"
#include "kit/inline_banner.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace forms {

namespace {

// A copy that shares nothing with the original (the caller's record is never edited).
// The title, the button row, their spacing and the card's margins around the body.
constexpr int kChromeHeight = 130;

// Copies by writing the object to text and parsing it again.
json::object deepCopy(const json::object& value) { return data::obj(json::parse(json::serialize(value))); }

}  // namespace

Task<std::optional<json::value>> editContract(QWidget* context, Workspace& workspace, const QString& path,
                                              const QString& schemaName, const QString& title,
                                              ContractOptions options) {
  auto* dialog = new ContractDialog(workspace, title, path, Contracts::schema(schemaName), std::move(options),
                                    context ? context->window() : nullptr);
  // The reply is copied into a shared holder on acceptance, so the continuation below reads it
  // without touching the dialog.
  auto result = std::make_shared<std::optional<json::value>>();
  QObject::connect(dialog, &QDialog::accepted, dialog, [dialog, result] { *result = dialog->result(); });
  return components::openModal(dialog).next(nullptr, [result](const Task<int>& t) -> std::optional<json::value> {
    if (t.get() != QDialog::Accepted) return std::nullopt;
    return *result;
  });
}

ContractDialog::ContractDialog(Workspace& workspace, const QString& title, const QString& path,
                               const json::object& schema, ContractOptions options, QWidget* parent)
    : QDialog(parent), workspace_(workspace), path_(path), configured_(schema), options_(std::move(options)) {
  setObjectName(QStringLiteral("contract-dialog"));
  setWindowTitle(title);
  setModal(true);
  // The variant is chosen by the record's present values, and the defaults are then filled in for
  // that variant. configured_ keeps the whole schema, from which chooseVariant can pick another
  // later.
  schema_ = contracts::selectVariant(configured_, options_.initial);
  values_ = contracts::inputDefaults(schema_, deepCopy(options_.initial));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 20, 24, 18);
  layout->setSpacing(14);
  auto* heading = components::makeLabel(title, theme::TextStyle::sectionTitle, this);
  heading->setObjectName(QStringLiteral("contract-title"));
  layout->addWidget(heading);

  auto* scroll = new QScrollArea(this);
  scroll_ = scroll;
  scroll->setObjectName(QStringLiteral("contract-scroll"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(scroll);
  content_ = content;
  content->setObjectName(QStringLiteral("contract-content"));
  content->setFixedWidth(kContentWidth);
  content->setAutoFillBackground(true);
  QPalette white = content->palette();
  white.setColor(QPalette::Window, theme::color(theme::white));
  content->setPalette(white);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(14);

  const json::array variants = contracts::variantsOf(configured_);
  // With one variant or none there is nothing to choose; variant_ then stays null, which is why
  // later uses test it.
  if (variants.size() > 1) {
    variant_ = new QComboBox(content);
    variant_->setObjectName(QStringLiteral("contract-variant"));
    variant_->setMinimumHeight(38);
    for (std::size_t i = 0; i < variants.size(); ++i) {
      const json::value& action =
          data::member(data::member(data::member(variants[i], "properties"), "action"), "const");
      const QString label = data::label(data::textOf(action));
      // An action without text gets a number counted from 1, so the variant at index 0 reads
      // "Seçenek 1".
      variant_->addItem(action.is_null() || data::textOf(action).isEmpty()
                            ? QStringLiteral("Seçenek %1").arg(i + 1)
                            : label);
    }
    // activated fires only for a user's choice, so the setCurrentIndex in syncVariantChoice does
    // not call chooseVariant back.
    connect(variant_, qOverload<int>(&QComboBox::activated), this, &ContractDialog::chooseVariant);
    column->addWidget(new components::FieldLabel(QStringLiteral("İşlem"), variant_));
    syncVariantChoice();
  }
  // A slot of its own keeps the header's place above the fields when buildHeader swaps it.
  headerSlot_ = new QVBoxLayout;
  headerSlot_->setContentsMargins(0, 0, 0, 0);
  column->addLayout(headerSlot_);

  fields_ = new SchemaFields(&workspace_, values_, content);
  fields_->setOmit(options_.omit);
  fields_->setCustom(options_.custom);
  // Hidden members get no field, since submit writes them over the form's values anyway.
  QSet<QString> hidden;
  for (const auto& member : options_.hidden) {
    hidden.insert(QString::fromUtf8(member.key().data(), static_cast<int>(member.key().size())));
  }
  fields_->setSkipped(hidden);
  column->addWidget(fields_);
  buildHeader();
  fields_->setSchema(schema_);

  banner_ = new components::InlineBanner(QString(), Tone::danger, content);
  banner_->setObjectName(QStringLiteral("contract-error"));
  banner_->hide();
  markFormError(banner_);
  column->addWidget(banner_);
  column->addStretch();
  scroll->setWidget(content);
  scroll->setMinimumWidth(kContentWidth + 16);
  layout->addWidget(scroll, 1);

  auto* actions = new QHBoxLayout;
  actions->addStretch();
  cancel_ = components::makeButton(QStringLiteral("Vazgeç"), QStringLiteral("muted"), this);
  cancel_->setObjectName(QStringLiteral("contract-cancel"));
  // Made without text, because the caption is a BusyLabel laid inside the button.
  submit_ = components::makeButton(QString(), QStringLiteral("filled"), this);
  submit_->setObjectName(QStringLiteral("contract-submit"));
  auto* submitLayout = new QHBoxLayout(submit_);
  submitLayout->setContentsMargins(16, 0, 16, 0);
  submitLabel_ = new components::BusyLabel(options_.submitLabel, false, QColor(theme::white), 18, submit_);
  theme::applyTextStyle(submitLabel_->label(), theme::TextStyle::button, theme::color(theme::white));
  submitLayout->addWidget(submitLabel_, 0, Qt::AlignCenter);
  // A push button's size hint does not count a layout placed inside it, so the width comes from
  // the caption: a caption 60 wide gives at least 100.
  submit_->setMinimumWidth(submitLabel_->sizeHint().width() + 40);
  // Keeps Enter in a field from pressing this button through the dialog's auto-default handling.
  cancel_->setAutoDefault(false);
  actions->addWidget(cancel_);
  actions->addWidget(submit_);
  layout->addLayout(actions);
  connect(cancel_, &QPushButton::clicked, this, &ContractDialog::cancel);
  connect(submit_, &QPushButton::clicked, this, &ContractDialog::submit);

  // A parent 600 high gives 520, so a size hint of 700 is cut to 520. A parent 300 high gives 220,
  // which is raised to 320; the upper bound thus stays above the lower one of 240, as std::clamp
  // requires.
  const int available = parent ? parent->height() - 80 : 720;
  resize(kContentWidth + 64, std::clamp(sizeHint().height(), 240, std::max(320, available)));
  // A window 700 high leaves 522 for the body (700 - 48 - 130); a very low one still gets 160.
  if (parent) {
    // Over a window, the body is as high as the fields while the window has room (a field's
    // sentence makes it grow), scrolling beyond; the card follows.
    components::fitScrollToContent(scroll, std::max(160, parent->window()->height() - 48 - kChromeHeight));
    components::fitHeightToContent(this);
  }
}

ContractDialog::~ContractDialog() = default;

void ContractDialog::syncVariantChoice() {
  if (!variant_) return;
  const json::array variants = contracts::variantsOf(configured_);
  // Variants are compared by their serialized text, as schema_ is a copy and not a position in the
  // list. When none matches, the first is shown.
  const std::string current = json::serialize(schema_);
  int index = 0;
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (json::serialize(variants[i]) == current) {
      index = static_cast<int>(i);
      break;
    }
  }
  variant_->setCurrentIndex(std::clamp(index, 0, 999));
}

void ContractDialog::buildHeader() {
  if (header_) {
    // Deletion waits for the event loop, so the old header is hidden at once and does not show
    // beside the new one.
    header_->hide();
    header_->deleteLater();
  }
  if (options_.header) {
    header_ = options_.header(this, ContractFormScope{values_, busy_});
    // The builder may return null, which leaves the slot empty.
    if (header_) headerSlot_->addWidget(header_);
  }
}

void ContractDialog::chooseVariant(int index) {
  if (busy_) return;
  const json::array variants = contracts::variantsOf(configured_);
  if (index < 0 || index >= static_cast<int>(variants.size())) return;
  schema_ = variants[static_cast<std::size_t>(index)].get_object();
  // The new variant starts from the record's initial values again, so what was typed under the
  // former one is dropped. This comes before buildHeader, which passes values_ to the header's
  // builder.
  values_ = contracts::inputDefaults(schema_, deepCopy(options_.initial));
  // Needed when the switch comes from code, where the chooser has not moved by itself.
  syncVariantChoice();
  buildHeader();
  fields_->setSchema(schema_, true);
}

// Locks the form while a change is under way. submit, cancel and chooseVariant test busy_ as well,
// since code can call them without the buttons.
void ContractDialog::setBusy(bool busy) {
  busy_ = busy;
  fields_->setBusy(busy);
  if (variant_) variant_->setEnabled(!busy);
  if (header_) header_->setEnabled(!busy);
  cancel_->setEnabled(!busy);
  submit_->setEnabled(!busy);
  submitLabel_->setBusy(busy);
}

void ContractDialog::setError(std::optional<QString> error) {
  error_ = std::move(error);
  banner_->setText(error_.value_or(QString()));
  banner_->setVisible(error_.has_value());
}

void ContractDialog::revealFirstError() {
  // The sentences that just appeared reach the layouts through posted layout requests
  // (one level at a time); run them so positions and the scroll range are the new ones.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  QWidget* first = nullptr;
  int firstTop = 0;
  for (QWidget* widget : content_->findChildren<QWidget*>()) {
    if (!isFormError(widget) || !widget->isVisibleTo(content_)) continue;
    // An error label without text has nothing to reveal.
    if (auto* label = qobject_cast<QLabel*>(widget); label && label->text().isEmpty()) continue;
    // Tops are measured in content_, so sentences nested at different depths compare: one at 40
    // wins over one at 120, whatever order findChildren gives.
    const int top = widget->mapTo(content_, QPoint(0, 0)).y();
    if (!first || top < firstTop) {
      first = widget;
      firstTop = top;
    }
  }
  if (!first) return;
  // The field first, so its label shows above the sentence when both fit.
  if (QWidget* field = first->parentWidget(); field && field != content_ && field->height() <= scroll_->viewport()->height()) {
    scroll_->ensureWidgetVisible(field, 0, 0);
  }
  // Comes last so that the sentence itself ends in view, with a margin of 16 below and above, even
  // when its field was too high to be shown whole.
  scroll_->ensureWidgetVisible(first, 0, 16);
  QWidget* control = formErrorControl(first);
  if (control && control->isEnabled() && control->isVisibleTo(content_)) control->setFocus(Qt::OtherFocusReason);
}

void ContractDialog::submit() {
  if (busy_) return;
  if (schema_.empty()) {
    setError(QStringLiteral("Bu işlemin form tanımı bulunamadı. Uygulamayı güncelleyin."));
    revealFirstError();
    return;
  }
  // The outcome is held back until the caller's check has run too, so one attempt can show the
  // sentences of both.
  const bool fieldsOk = fields_->validate();
  if (options_.check) {
    if (auto refused = options_.check(values_)) {
      // An empty refusal also clears a banner left by an earlier attempt.
      setError(refused->isEmpty() ? std::nullopt : std::optional<QString>(*refused));
      revealFirstError();
      return;
    }
  }
  if (!fieldsOk) {
    revealFirstError();
    return;
  }
  // The order matters: hidden members replace the form's values, prepare sees them, and the result
  // is reduced to the schema before it is validated. The validation thus covers the very body that
  // is sent, while values_ stays as typed.
  json::object body = values_;
  for (const auto& member : options_.hidden) body[member.key()] = member.value();
  if (options_.prepare) body = options_.prepare(deepCopy(body));
  body = data::obj(contracts::projectInput(schema_, body));
  if (auto problem = contracts::validateInput(schema_, body)) {
    setError(*problem);
    revealFirstError();
    return;
  }
  // Set before the request goes out, so a second submit returns at the top.
  setBusy(true);
  setError(std::nullopt);
  workspace_.api().mutate(path_, body, options_.method).then(this, [this](const Task<json::value>& sent) {
    if (sent.isFailed()) {
      setError(api::friendlyError(sent.error()));
      // Unlocked before revealFirstError, which gives the focus only to an enabled control.
      setBusy(false);
      revealFirstError();
      return;
    }
    json::value reply = sent.get();
    // The screen must show what the service holds after this change: a refresh that
    // started before it could bring the old values back.
    workspace_.refresh(true).then(this, [this, reply](const Task<void>&) {
      // The refresh's own outcome is not looked at: the change is already stored, so the dialog
      // accepts even if the refresh failed.
      result_ = reply.is_null() ? json::value(true) : reply;
      setBusy(false);
      // Set before accept, so that a close event raised by it is let through.
      leaving_ = true;
      accept();
    });
  });
}

void ContractDialog::cancel() {
  // A change already sent cannot be taken back, so the dialog stays until its outcome is known.
  if (busy_) return;
  leaving_ = true;
  QDialog::reject();
}

void ContractDialog::reject() {
  // Only "Vazgeç" leaves without a result.
  if (leaving_) QDialog::reject();
}

void ContractDialog::closeEvent(QCloseEvent* event) {
  if (leaving_) {
    QDialog::closeEvent(event);
  } else {
    event->ignore();
  }
}

void ContractDialog::keyPressEvent(QKeyEvent* event) {
  // Accepted here so that it goes no further; QDialog would turn it into reject, which leaving_
  // would stop as well. Other keys keep their usual handling.
  if (event->key() == Qt::Key_Escape) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace forms
