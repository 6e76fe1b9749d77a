/*
 * Holds the couriers of a centre's special pool as an id list in memory, edits that list and sends
 * the whole of it back with a PUT. Reading, toggling, searching and saving change the dialog's
 * state fields and then call sync, which redraws the widgets from those fields. Editing and saving
 * depend on readOk_, which turns true once a stored record has been understood. The free functions
 * filter couriers and translate the record, and need no dialog.
 */
#include "features/orders/special_order_pool.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/kept_rows.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
#include "kit/scrim_dialog.h"
#include "kit/search_field.h"
#include "kit/theme.h"
#include "kit/velmora_loader.h"
#include "kit/style_role.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace json = boost::json;

namespace special_order_pool {

namespace {
QString text(const json::object& o, std::string_view key) { return data::textOf(data::member(o, key)); }
}  // namespace

std::vector<json::object> offeredCouriers(const std::vector<json::object>& couriers) {
  std::vector<json::object> out;
  for (const json::object& c : couriers)
    if (data::textOf(data::member(c, "status"), QStringLiteral("ACTIVE")) == QLatin1String("ACTIVE")) out.push_back(c);
  // The sort is stable, so couriers with the same name keep the workspace's order and their rows
  // do not trade places from one sync to the next.
  std::stable_sort(out.begin(), out.end(), [](const json::object& a, const json::object& b) {
    return text(a, "fullName") < text(b, "fullName");
  });
  return out;
}

// Works on the list offeredCouriers returns and keeps its order, so the result needs no sorting.
// An empty query lets everyone through who is not yet a member.
std::vector<json::object> candidates(const std::vector<json::object>& offered, const QStringList& members,
                                     const QString& query) {
  std::vector<json::object> out;
  const QString lower = query.toLower();
  for (const json::object& c : offered) {
    // Membership is tested before the query, so a courier just added leaves the candidates at the
    // next sync even when the search text still matches.
    if (members.contains(text(c, "id"))) continue;
    if (!query.isEmpty() && !text(c, "fullName").toLower().contains(lower) && !text(c, "phone").contains(query))
      continue;
    out.push_back(c);
  }
  return out;
}

// Throws instead of returning the ids it could read. A partial list would later be written back
// whole and would drop the members left out of it.
QStringList storedMembers(const json::value& pool) {
  return api::idsToRewrite(api::memberToRewrite(pool, "courierIds", json::kind::array));
}

json::object writeBody(const QStringList& members, const std::optional<json::value>& stamp) {
  json::object body{{"courierIds", api::idsToWrite(members)}};
  if (stamp) body["expectedUpdatedAt"] = *stamp;
  return body;
}

// The returned task drops the dialog's exit code: the caller learns that the dialog ended, not
// whether the pool was saved.
Task<void> openSpecialOrderPool(QWidget* context, Workspace& workspace) {
  auto* dialog = new SpecialOrderPoolDialog(workspace, context ? context->window() : nullptr);
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

}  // namespace special_order_pool

using namespace special_order_pool;

SpecialOrderPoolDialog::SpecialOrderPoolDialog(Workspace& workspace, QWidget* window)
    : components::ScrimDialog(window), workspace_(workspace) {
  setObjectName(QStringLiteral("special-order-pool"));
  setWindowTitle(QStringLiteral("Özel Sipariş Havuzu"));
  auto* layout = new QVBoxLayout(card());
  layout->setContentsMargins(24, 20, 24, 16);
  layout->setSpacing(12);
  layout->addWidget(components::makeLabel(QStringLiteral("Özel Sipariş Havuzu"), theme::TextStyle::sectionTitle, this));
  auto* content = new QWidget(this);
  // The loader and the body share this fixed box and take turns being visible, so the card keeps
  // its size when a reading starts or ends.
  content->setFixedSize(560, 480);
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  loader_ = new velmora_loader::VelmoraLoadingView(64, content);
  stack->addWidget(loader_, 1);
  body_ = new QWidget(content);
  stack->addWidget(body_, 1);
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(10);
  auto* explanation =
      components::makeLabel(QStringLiteral("Buradaki kuryeler çalışırken atanmamış bütün siparişleri görür, inceleyip "
                                           "dilediğini üstlenir. Başlangıçta havuzda kimse yoktur."),
                            theme::TextStyle::body, body_, theme::color(theme::mutedInk));
  explanation->setWordWrap(true);
  column->addWidget(explanation);
  auto* countRow = new QHBoxLayout;
  count_ = components::makeLabel(QString(), theme::TextStyle::bodyStrong, body_);
  count_->setObjectName(QStringLiteral("special-pool-count"));
  countRow->addWidget(count_, 1);
  add_ = components::makeButton(QStringLiteral("Kurye ekle"), QStringLiteral("filled"), body_);
  add_->setObjectName(QStringLiteral("special-pool-add"));
  connect(add_, &QPushButton::clicked, this, [this] { setAdding(!adding_); });
  countRow->addWidget(add_);
  column->addLayout(countRow);
  search_ = new components::SearchField(
      QStringLiteral("Kurye adı veya telefon"), [this](const QString& t) { setQuery(t); }, true, body_);
  search_->setObjectName(QStringLiteral("special-pool-search"));
  search_->hide();
  column->addWidget(search_);
  auto* scroll = new QScrollArea(body_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  listBox_ = new QWidget(scroll);
  list_ = new QVBoxLayout(listBox_);
  list_->setContentsMargins(0, 0, 0, 0);
  list_->setSpacing(2);
  // Keeps a short list at the top instead of spreading its rows over the scroll area's height.
  list_->setAlignment(Qt::AlignTop);
  scroll->setWidget(listBox_);
  column->addWidget(scroll, 1);
  errorLine_ = new components::ErrorLine(QString(), {}, false, body_);
  errorLine_->setObjectName(QStringLiteral("special-pool-error"));
  errorLine_->hide();
  column->addWidget(errorLine_);
  layout->addWidget(content);

  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  cancel_ = components::makeCancelButton(this);
  cancel_->setObjectName(QStringLiteral("special-pool-cancel"));
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(cancel_);
  // The button has no text of its own: the BusyLabel laid out inside it shows the caption and the
  // busy state. The minimum width of 96 leaves 64 for that label after the 16 px margins on both
  // sides.
  saveButton_ = components::makeButton(QString(), QStringLiteral("filled"), this);
  saveButton_->setObjectName(QStringLiteral("special-pool-save"));
  saveLabel_ = new components::BusyLabel(QStringLiteral("Kaydet"), false, Qt::white, 18, saveButton_);
  auto* saveLayout = new QHBoxLayout(saveButton_);
  saveLayout->setContentsMargins(16, 0, 16, 0);
  saveLayout->addWidget(saveLabel_);
  saveButton_->setMinimumWidth(96);
  connect(saveButton_, &QPushButton::clicked, this, &SpecialOrderPoolDialog::save);
  actions->addWidget(saveButton_);
  layout->addLayout(actions);

  // sync touches nearly every widget made above, so it and read, which calls it too, must come
  // after all of them exist.
  sync();
  read();
}

// The note goes into error_ at once, and a successful reading leaves error_ alone, which is how
// the note outlives it. A failed reading replaces it with its own error.
void SpecialOrderPoolDialog::read(std::optional<QString> note) {
  loading_ = true;
  error_ = std::move(note);
  sync();
  // Numbers the readings so that the newest one wins. If reading 2 starts before reading 1 has
  // answered, the reply carrying 1 finds readSerial_ at 2 and returns, leaving loading_ set for
  // the reply still to come.
  const int serial = ++readSerial_;
  Task<json::value> request;
  // An exception thrown while the request is being built becomes a failed task, so it ends in the
  // same handler as a failed reply. Otherwise loading_ would stay true and the loader would never
  // go away.
  try {
    request = api::expectRecord(workspace_.api().request(
        api::path(QStringLiteral("centers"), workspace_.centerId(), QStringLiteral("special-order-pool"))));
  } catch (...) {
    request = Task<json::value>::failed(std::current_exception());
  }
  request.then(this, [this, serial](const Task<json::value>& t) {
    if (serial != readSerial_) return;
    loading_ = false;
    if (t.isOk()) {
      const json::value& pool = t.get();
      // A reading replaces the local list, so edits not yet saved are gone and there is nothing to
      // write until the next toggle.
      dirty_ = false;
      try {
        courierIds_ = storedMembers(pool);
        storedStamp_ = data::member(pool, "updatedAt");
        readOk_ = true;
      } catch (...) {
        // Members that are not all ids: the stored pool is unknown, so no list built on
        // an empty reading may replace it.
        courierIds_.clear();
        storedStamp_ = nullptr;
        readOk_ = false;
        adding_ = false;
        error_ = QStringLiteral(
            "Kayıtlı havuz kuryeleri okunamadı; değişiklik gönderilmedi. Ayarları yenileyip tekrar deneyin.");
      }
    } else {
      // The list, the stamp and readOk_ stay as they were. After a failed first reading readOk_ is
      // still false, so editing stays locked and the error line offers a retry.
      error_ = api::friendlyError(t.error());
    }
    sync();
  });
}

// Ignored while the stored members are unknown or a write is under way. Closing the candidate list
// also drops the query, so the next opening starts with all candidates.
void SpecialOrderPoolDialog::setAdding(bool adding) {
  if (!readOk_ || saving_) return;
  adding_ = adding;
  if (!adding) {
    query_.clear();
    search_->clear();
  }
  sync();
  // Focus is requested after sync, which is what makes the search field visible.
  if (adding) search_->setFocus();
}

// Spaces around the text are cut, so a query of spaces alone counts as empty and shows all
// candidates.
void SpecialOrderPoolDialog::setQuery(const QString& text) {
  query_ = text.trimmed();
  sync();
}

// Adds the courier at the end of the list or takes it out, in memory only. removeAll drops
// repeated ids together: toggling a in [a, b, a] leaves [b]. dirty_ is not compared with the
// stored list, so adding a courier and removing it again still counts as a change.
void SpecialOrderPoolDialog::toggle(const QString& courierId) {
  if (!readOk_ || saving_) return;
  if (courierIds_.contains(courierId)) {
    courierIds_.removeAll(courierId);
  } else {
    courierIds_ << courierId;
  }
  dirty_ = true;
  sync();
}

void SpecialOrderPoolDialog::save() {
  // The same four conditions enable the button in sync. They are repeated here because save is
  // public and can be called without the button.
  if (!readOk_ || saving_ || loading_ || !dirty_) return;
  error_.reset();
  // A pool never written has no stamp (nor an empty one): the write then goes without it.
  std::optional<json::value> stamp;
  // Runs before saving_ is set, so a stamp that is refused ends the save without locking the
  // dialog. The new reading takes the place of the edited list, and the reason stays visible as
  // its note.
  try {
    const json::value asRead = api::stampAsRead(storedStamp_, api::Stamp::text);
    if (!asRead.is_null() && !asRead.get_string().empty()) stamp = asRead;
  } catch (...) {
    // A stamp of another kind is never sent as if it had been read: the pool is read again.
    read(api::friendlyError(std::current_exception()));
    return;
  }
  json::object body;
  // An id that cannot be written stops the save before anything is sent. The list and dirty_ are
  // kept, so the courier can be removed and the save tried again.
  try {
    body = writeBody(courierIds_, stamp);
  } catch (...) {
    error_ = api::friendlyError(std::current_exception());
    sync();
    return;
  }
  // Set only once the body is complete, so the early returns above cannot leave the dialog locked.
  // From here until the reply, toggle, setAdding and save do nothing.
  saving_ = true;
  sync();
  Task<json::value> request;
  try {
    request = workspace_.api().mutate(
        api::path(QStringLiteral("centers"), workspace_.centerId(), QStringLiteral("special-order-pool")), body,
        QStringLiteral("PUT"));
  } catch (...) {
    request = Task<json::value>::failed(std::current_exception());
  }
  // The reply may come after the dialog is gone, hence the guarded pointer. The workspace is
  // captured separately so that refreshing it after accept does not go through the dialog.
  QPointer<SpecialOrderPoolDialog> self(this);
  Workspace* ws = &workspace_;
  request.then(this, [self, ws](const Task<json::value>& t) {
    if (!self) return;
    self->saving_ = false;
    // After a failed write the edited list, its stamp and dirty_ are unchanged, so the operator
    // can press save again without repeating the edits.
    if (t.isFailed()) {
      self->error_ = api::friendlyError(t.error());
      self->sync();
      return;
    }
    if (!api::changedRecord(t.get())) {
      // Stored, but the reply is not the pool: what the service holds is read again.
      self->read();
      ws->refresh();
      return;
    }
    // Shown on the parent window when there is one, because the dialog itself closes right after.
    components::notice(self->parentWidget() ? self->parentWidget() : self.data(),
                       QStringLiteral("Özel sipariş havuzu kaydedildi."));
    self->sync();
    self->accept();
    ws->refresh();
  });
}

// Brings all widgets in line with the state fields. It may run at any time and repeatedly, since
// it derives everything anew and reuses the rows that still apply.
void SpecialOrderPoolDialog::sync() {
  loader_->setVisible(loading_);
  body_->setVisible(!loading_);
  // No count while the stored members are not known (never "Havuzda Kurye Yok").
  count_->setText(!readOk_                ? QString()
                  : courierIds_.isEmpty() ? QStringLiteral("Havuzda Kurye Yok")
                                          : QString::number(courierIds_.size()) + QStringLiteral(" Kurye"));
  add_->setText(adding_ ? QStringLiteral("Listeyi kapat") : QStringLiteral("Kurye ekle"));
  add_->setIcon(theme::icon(adding_ ? QStringLiteral("close") : QStringLiteral("person_add"), Qt::white, 18));
  add_->setEnabled(readOk_ && !saving_);
  search_->setVisible(adding_);

  // The lines are kept by what they show (a courier as a member or as a candidate, or a
  // grey sentence): a refresh or a choice keeps the line under the pointer and the focus.
  struct Line {
    QString key;
    QString title;
    QString subtitle;
    bool star = false;
    QString action;
    QString variant;
    QString id;
  };
  std::vector<Line> lines;
  const auto offered = offeredCouriers(workspace_.couriers());
  // A grey sentence has no id, and the row maker below tells it from a courier by that empty id.
  auto grey = [&lines](const QString& text) { lines.push_back({QStringLiteral("grey"), text}); };
  if (adding_) {
    const auto shown = candidates(offered, courierIds_, query_);
    if (shown.empty()) grey(QStringLiteral("Eklenecek başka kurye yok."));
    for (const json::object& c : shown) {
      const QString id = data::textOf(data::member(c, "id"));
      lines.push_back({QStringLiteral("special-pool-candidate-") + id, data::textOf(data::member(c, "fullName")),
                       data::textOf(data::member(c, "phone")), false, QStringLiteral("Ekle"),
                       QStringLiteral("outlined"), id});
    }
  } else {
    if (courierIds_.isEmpty() && readOk_) grey(QStringLiteral("Kurye eklemek için “Kurye ekle”ye basın."));
    for (const QString& id : courierIds_) {
      // A member who is no longer offered, for example one whose status is not ACTIVE, still gets
      // a line under this general name, so it stays visible and can be removed.
      QString name = QStringLiteral("Kurye");
      for (const json::object& c : offered)
        if (data::sameId(data::member(c, "id"), id)) name = data::textOf(data::member(c, "fullName"));
      lines.push_back({QStringLiteral("special-pool-member-") + id, name, QString(), true, QStringLiteral("Çıkar"),
                       QStringLiteral("text"), id});
    }
  }
  // The key carries the role as well as the id: courier 7 is special-pool-candidate-7 while
  // offered and special-pool-member-7 once added. The two roles therefore never share a row, whose
  // button and star would differ.
  kept_rows::follow(
      list_, lines_, lines, [](const Line& l) { return l.key; },
      [](const Line& l) { return l.title + u'\n' + l.subtitle; },
      [this](const Line& l) -> QWidget* {
        if (l.id.isEmpty()) {
          auto* label = components::makeLabel(l.title, theme::TextStyle::body, listBox_, theme::color(theme::mutedInk));
          label->setContentsMargins(4, 8, 4, 8);
          return label;
        }
        auto* line = new QWidget(listBox_);
        line->setObjectName(l.key);
        auto* h = new QHBoxLayout(line);
        h->setContentsMargins(4, 4, 4, 4);
        h->setSpacing(8);
        if (l.star) {
          auto* icon = new QLabel(line);
          icon->setText(QStringLiteral("☆"));
          theme::setRole(icon, "star");
          h->addWidget(icon);
        }
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(components::makeLabel(l.title, theme::TextStyle::bodyStrong, line));
        if (!l.subtitle.isEmpty())
          texts->addWidget(
              components::makeLabel(l.subtitle, theme::TextStyle::small, line, theme::color(theme::mutedInk)));
        h->addLayout(texts, 1);
        auto* button = components::makeButton(l.action, l.variant, line);
        button->setObjectName(l.key + QStringLiteral("-toggle"));
        // Copied because the Line belongs to a vector that ends with this call, while the button
        // lives on and needs the id at each click.
        const QString id = l.id;
        connect(button, &QPushButton::clicked, this, [this, id] {
          toggle(id);
          if (adding_) sync();
        });
        h->addWidget(button);
        return line;
      });
  // Kept rows are not built again when saving starts or ends, so their buttons are switched on
  // each pass. Grey lines have no button and are skipped.
  for (const auto& kept : std::as_const(lines_))
    if (auto* button = kept.widget->findChild<QPushButton*>()) button->setEnabled(readOk_ && !saving_);

  errorLine_->setMessage(error_.value_or(QString()));
  errorLine_->setVisible(error_.has_value());
  // Retry is offered only while no stored pool is known. With a known pool, reading again would
  // discard the edits that a failed save has just kept.
  if (!readOk_) {
    errorLine_->setOnRetry([this] { read(); });
  } else {
    errorLine_->setOnRetry({});
  }
  cancel_->setEnabled(!saving_);
  saveLabel_->setBusy(saving_);
  saveButton_->setEnabled(readOk_ && !saving_ && !loading_ && dirty_);
}
