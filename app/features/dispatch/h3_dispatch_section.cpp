/*
 * Shows the dispatch settings of the selected centre and sends edits back. Data goes round in a
 * loop: sync() reads the Workspace and fills the rows, a row hands its edit to save(), and save()
 * keeps the returned document and runs sync() again. The advanced part has no access to the
 * Workspace; it gets a State while it is open and returns changes through its onSave callback,
 * which leads to the same save(). Continuations hold a QPointer, because a save can finish after
 * its widget is gone.
 */
#include "features/dispatch/h3_dispatch_section.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/dispatch/h3_dispatch_help.h"
#include "features/dispatch/h3_dispatch_help_button.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/kept_rows.h"
#include "kit/forms/editable_setting.h"
#include "kit/forms/switch_setting.h"
#include "kit/theme.h"
#include "kit/style_role.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace json = boost::json;
using namespace h3_dispatch_settings;

namespace {

QWidget* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFixedHeight(1);
  theme::setRole(line, "rule");
  return line;
}

QLabel* heading(const QString& text, QWidget* parent) {
  auto* label = components::makeLabel(text, theme::TextStyle::bodyStrong, parent);
  label->setContentsMargins(16, 10, 16, 4);
  return label;
}

}  // namespace

// ---- H3DispatchAdvanced -----------------------------------------------------------------------

H3DispatchAdvanced::H3DispatchAdvanced(State state, Save onSave, QWidget* parent)
    : QWidget(parent), state_(std::move(state)), onSave_(std::move(onSave)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 8);
  layout->setSpacing(2);
  layout->addWidget(heading(QStringLiteral("Bölgeler"), this));
  zoneRows_ = new QVBoxLayout;
  zoneRows_->setSpacing(0);
  layout->addLayout(zoneRows_);

  auto* hours = new QHBoxLayout;
  hours->setContentsMargins(0, 0, 16, 0);
  hours->addWidget(heading(QStringLiteral("Saatler"), this));
  auto* help = new H3DispatchHelpButton(
      QStringLiteral("Saatler"), [this] { h3_dispatch_help::showH3DispatchWindowsHelp(this); }, this);
  help->setObjectName(QStringLiteral("h3-help-button-windows"));
  hours->addWidget(help);
  hours->addStretch(1);
  layout->addLayout(hours);

  // Stands in for the list when there is no window; syncWindows() decides when it shows.
  everyHour_ =
      components::makeLabel(QStringLiteral("Her saat"), theme::TextStyle::body, this, theme::color(theme::mutedInk));
  everyHour_->setContentsMargins(16, 2, 16, 2);
  layout->addWidget(everyHour_);
  windowBox_ = new QWidget(this);
  windowRows_ = new QVBoxLayout(windowBox_);
  windowRows_->setContentsMargins(16, 0, 16, 0);
  windowRows_->setSpacing(4);
  layout->addWidget(windowBox_);

  auto* addLine = new QHBoxLayout;
  addLine->setContentsMargins(16, 6, 16, 0);
  addLine->setSpacing(8);
  auto* choice = new QWidget(this);
  choice->setObjectName(QStringLiteral("h3-window-action"));
  auto* parts = new QHBoxLayout(choice);
  parts->setContentsMargins(0, 0, 0, 0);
  parts->setSpacing(0);
  auto* group = new QButtonGroup(choice);
  // Exclusive, so checking one part unchecks the other, and setNewAction() needs to check only the
  // chosen one.
  group->setExclusive(true);
  auto part = [&](const QString& label, const QString& value) {
    auto* b = components::makeButton(label, QStringLiteral("outlined"), choice);
    b->setCheckable(true);
    b->setObjectName(QStringLiteral("h3-window-action-") + value);
    b->setToolTip(QStringLiteral("Yeni saat aralığı: ") + label);
    theme::setRole(b, "indigo-check");
    group->addButton(b);
    parts->addWidget(b);
    // Uses clicked, which setChecked() does not emit, so setNewAction() can check a part without
    // calling itself again.
    connect(b, &QPushButton::clicked, this, [this, value] { setNewAction(value); });
    return b;
  };
  onPart_ = part(QStringLiteral("Aç"), QStringLiteral("ON"));
  offPart_ = part(QStringLiteral("Kapat"), QStringLiteral("OFF"));
  // Matches the initial "ON" of newAction_; the two must agree, since add() reads newAction_ and
  // not the buttons.
  onPart_->setChecked(true);
  addLine->addWidget(choice);
  auto clock = [&](const QString& label, const QString& hint) {
    auto* field = new QLineEdit(this);
    field->setObjectName(QStringLiteral("h3-window-") + label);
    field->setPlaceholderText(hint);
    field->setAccessibleName(label);
    field->setToolTip(label);
    field->setFixedWidth(72);
    connect(field, &QLineEdit::returnPressed, this, &H3DispatchAdvanced::add);
    return field;
  };
  start_ = clock(QStringLiteral("Başlangıç"), QStringLiteral("11:00"));
  end_ = clock(QStringLiteral("Bitiş"), QStringLiteral("14:00"));
  addLine->addWidget(start_);
  addLine->addWidget(components::makeLabel(QStringLiteral("–"), theme::TextStyle::body, this));
  addLine->addWidget(end_);
  addButton_ = components::makeButton(QStringLiteral("Ekle"), QStringLiteral("outlined"), this);
  addButton_->setObjectName(QStringLiteral("h3-window-add"));
  connect(addButton_, &QPushButton::clicked, this, &H3DispatchAdvanced::add);
  addLine->addWidget(addButton_);
  addLine->addStretch(1);
  layout->addLayout(addLine);

  errorLabel_ = components::makeLabel(QString(), theme::TextStyle::small, this, theme::toneStrong(Tone::danger));
  errorLabel_->setObjectName(QStringLiteral("h3-window-error"));
  errorLabel_->setContentsMargins(16, 4, 16, 0);
  errorLabel_->setWordWrap(true);
  errorLabel_->hide();
  layout->addWidget(errorLabel_);

  // These need the layouts, the line box and the error label made above, so they come last.
  syncZones();
  syncWindows();
  syncBusy();
}

// Replaces the lists only. The typed times, the chosen action, the error text and the busy flag
// stay, so a Workspace notification in the middle of an entry or a save does not disturb them.
void H3DispatchAdvanced::setState(State state) {
  state_ = std::move(state);
  syncZones();
  syncWindows();
}

void H3DispatchAdvanced::setNewAction(const QString& action) {
  // Any text other than "OFF" counts as "ON", so newAction_ holds one of these two values.
  newAction_ = action == QLatin1String("OFF") ? QStringLiteral("OFF") : QStringLiteral("ON");
  (newAction_ == QLatin1String("OFF") ? offPart_ : onPart_)->setChecked(true);
}

void H3DispatchAdvanced::syncZones() {
  // Settings that cannot be read show no zone as on or off.
  const auto rows = state_.settingsUnread ? std::vector<H3ZoneRow>{} : h3ZoneRows(state_.zones, state_.disabledZoneIds);
  // The switches are kept by zone (a refresh or a save keeps the focused switch); one is
  // made again only when its zone's name changed.
  kept_rows::follow(
      zoneRows_, zoneSwitches_, rows, [](const auto& r) { return r.id; }, [](const auto& r) { return r.label; },
      [this](const auto& r) -> QWidget* {
        const QString id = r.id;
        return new SwitchSetting(
            QStringLiteral("h3-zone-") + id, r.label, r.on,
            [this, id](bool on) -> Task<void> {
              // Both flags are tested when the switch is used, not when it is made, because a kept
              // switch outlives many calls of setState(). Failing the task refuses the change
              // before a list built on partly read data could overwrite the stored one.
              if (state_.settingsUnread) return Task<void>::failedWith(ApiException(settingsUnreadSentence()));
              if (state_.zonesUnread) return Task<void>::failedWith(ApiException(zonesUnreadSentence()));
              json::array ids;
              // The whole list is sent, not the difference. The zone's id is first left out and
              // added again only for "off", so it cannot appear twice. With A and B disabled,
              // turning B on sends [A], and turning C off sends [A, B, C].
              for (const QString& z : state_.disabledZoneIds)
                if (z != id) ids.push_back(json::string(z.toStdString()));
              if (!on) ids.push_back(json::string(id.toStdString()));
              return onSave_ ? onSave_(json::object{{"disabledZoneIds", std::move(ids)}}) : resolvedTask();
            },
            nullptr, this);
      });
  // A kept switch was not rebuilt with the new r.on, so the value is set on every row here. The
  // cast passes over a row that is missing or of another type.
  for (const auto& r : rows)
    if (auto* row = qobject_cast<SwitchSetting*>(zoneSwitches_.value(r.id).widget)) row->setValue(r.on);
}

void H3DispatchAdvanced::syncWindows() {
  // Clearing the list also makes the index checks in the buttons' handlers fail, so no change can
  // start from a window that is not shown.
  if (state_.settingsUnread) state_.windows = json::array();
  // An empty list means every hour only if the settings were read. When they were not, the list is
  // empty for another reason and the label stays hidden.
  everyHour_->setVisible(state_.windows.empty() && !state_.settingsUnread);
  // A window's line is kept by its place in the list and updated in place: toggling or
  // removing one keeps the lines (and the focused button) of the others.
  const int count = int(state_.windows.size());
  // Surplus lines go from the end, whichever window was removed. If the first of three is removed,
  // the third line is dropped and the first two take the texts of the former second and third
  // window.
  while (int(windowLines_.size()) > count) {
    kept_rows::drop(windowRows_, windowLines_.back().line);
    windowLines_.pop_back();
  }
  for (int index = 0; index < count; ++index) {
    if (index == int(windowLines_.size())) {
      WindowLine made;
      made.line = new QWidget(windowBox_);
      made.line->setObjectName(QStringLiteral("h3-window-line-%1").arg(index));
      auto* row = new QHBoxLayout(made.line);
      row->setContentsMargins(0, 0, 0, 0);
      row->setSpacing(8);
      made.label = components::makeLabel(QString(), theme::TextStyle::body, made.line);
      made.label->setObjectName(QStringLiteral("h3-window-label-%1").arg(index));
      row->addWidget(made.label);
      made.action = components::makeButton(QString(), QStringLiteral("text"), made.line);
      made.action->setObjectName(QStringLiteral("h3-window-action-%1").arg(index));
      // The index stays right for the life of the line, because lines are never reordered and only
      // the last is dropped. The window is looked up at the click, so the handler acts on the
      // current list; the check covers a list that has become shorter.
      connect(made.action, &QPushButton::clicked, this, [this, index] {
        if (index < int(state_.windows.size()))
          run(json::object{{"activeWindows", h3ToggleWindowAction(state_.windows, index)}});
      });
      row->addWidget(made.action);
      auto* remove = components::makeButton(QStringLiteral("Kaldır"), QStringLiteral("text"), made.line);
      remove->setObjectName(QStringLiteral("h3-window-remove-%1").arg(index));
      connect(remove, &QPushButton::clicked, this, [this, index] {
        if (index < int(state_.windows.size()))
          run(json::object{{"activeWindows", h3RemoveWindow(state_.windows, index)}});
      });
      row->addWidget(remove);
      row->addStretch(1);
      windowRows_->addWidget(made.line);
      windowLines_.push_back(made);
    }
    const json::object w = data::obj(state_.windows[std::size_t(index)]);
    // The reference is taken after the push_back above, which may move the vector's elements.
    WindowLine& line = windowLines_[std::size_t(index)];
    line.label->setText(h3WindowTimeLabel(w));
    const bool off = h3WindowAction(w) == QLatin1String("OFF");
    // The text names the action the window has now, while the tooltip names the one a click
    // changes it to.
    line.action->setText(off ? QStringLiteral("Kapat") : QStringLiteral("Aç"));
    line.action->setToolTip(off ? QStringLiteral("Aç yap") : QStringLiteral("Kapat yap"));
    theme::setRole(line.action, "switch-action");
    theme::setStyleProperty(line.action, "off", off);
  }
  // Lines made in this pass start enabled; this disables them too if a save is running.
  syncBusy();
}

void H3DispatchAdvanced::syncBusy() {
  // Searches the box instead of a list of buttons, so lines added later are covered. The zone
  // switches lie outside it and are not locked by busy_.
  for (QPushButton* b : windowBox_->findChildren<QPushButton*>()) b->setEnabled(!busy_);
  for (QWidget* w : std::initializer_list<QWidget*>{onPart_, offPart_, start_, end_, addButton_}) w->setEnabled(!busy_);
  errorLabel_->setText(error_.value_or(QString()));
  errorLabel_->setVisible(error_.has_value());
}

void H3DispatchAdvanced::add() {
  // The method is public, so it does not rely on the disabled button and fields to keep a second
  // save from starting.
  if (busy_) return;
  if (state_.settingsUnread) {
    error_ = settingsUnreadSentence();
    syncBusy();
    return;
  }
  if (state_.windowsUnread) {
    error_ = windowsUnreadSentence();
    syncBusy();
    return;
  }
  // The result holds either a refusal, shown as the error text, or the complete new list. The
  // windows are dereferenced only once a refusal is ruled out.
  const auto result = h3AddWindow(state_.windows, start_->text(), end_->text(), newAction_);
  if (result.refusal) {
    error_ = result.refusal;
    syncBusy();
    return;
  }
  QPointer<H3DispatchAdvanced> self(this);
  run(json::object{{"activeWindows", *result.windows}}).then(this, [self](const Task<bool>& t) {
    // The fields are cleared only after a successful save, so after a failure the user can correct
    // or resend what was typed.
    if (self && t.isOk() && t.get()) {
      self->start_->clear();
      self->end_->clear();
    }
  });
}

Task<bool> H3DispatchAdvanced::run(const json::object& changes) {
  // Set before onSave_ is called, so the controls are locked and the old error is gone before any
  // part of the save runs.
  busy_ = true;
  error_.reset();
  syncBusy();
  Task<void> task;
  // An exception thrown directly by onSave_ becomes a failed task. Both kinds of failure then pass
  // through the continuation below, which is where busy_ is released.
  try {
    task = onSave_ ? onSave_(changes) : resolvedTask();
  } catch (...) {
    task = Task<void>::failed(std::current_exception());
  }
  QPointer<H3DispatchAdvanced> self(this);
  // Failure becomes the value false, with the reason left in error_, so callers test the result
  // and need no error handling. The value is returned even when the widget is gone. On success
  // through save(), setState() has already brought the new windows when the controls are unlocked,
  // as this step follows that task.
  return task.next(nullptr, [self](const Task<void>& t) {
    const bool ok = t.isOk();
    if (self) {
      if (!ok) self->error_ = api::friendlyError(t.error());
      self->busy_ = false;
      self->syncBusy();
    }
    return ok;
  });
}

// ---- H3DispatchSettingsSection ------------------------------------------------------------------

H3DispatchSettingsSection::H3DispatchSettingsSection(Workspace& workspace, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
  auto* body = new QWidget(this);
  auto* rows = new QVBoxLayout(body);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);

  enabled_ = new SwitchSetting(
      QStringLiteral("h3-dispatch-enabled"), QStringLiteral("Otomatik Atama"), false,
      [this](bool on) {
        return save(json::object{{"enabled", on}});
      },
      nullptr, body);
  rows->addWidget(enabled_);
  unread_ =
      components::makeLabel(settingsUnreadSentence(), theme::TextStyle::small, body, theme::toneStrong(Tone::warning));
  unread_->setObjectName(QStringLiteral("h3-dispatch-unread"));
  unread_->setContentsMargins(16, 0, 16, 8);
  unread_->setWordWrap(true);
  unread_->hide();
  rows->addWidget(unread_);
  rows->addWidget(divider(body));

  advancedToggle_ = new QPushButton(QStringLiteral("Gelişmiş"), body);
  advancedToggle_->setObjectName(QStringLiteral("h3-dispatch-advanced"));
  advancedToggle_->setFlat(true);
  advancedToggle_->setCursor(Qt::PointingHandCursor);
  // The reversed direction puts the chevron, set in sync(), on the right of the text.
  advancedToggle_->setLayoutDirection(Qt::RightToLeft);
  theme::setRole(advancedToggle_, "disclosure");
  connect(advancedToggle_, &QPushButton::clicked, this, [this] { setAdvancedOpen(!advancedOpen_); });
  rows->addWidget(advancedToggle_);

  // Starts with an empty State; sync() supplies the real one once the part is open.
  advanced_ = new H3DispatchAdvanced(
      {}, [this](const json::object& changes) { return save(changes); }, body);
  advanced_->setObjectName(QStringLiteral("h3-dispatch-advanced-body"));
  advanced_->hide();
  rows->addWidget(advanced_);

  auto numberRow = [&](const H3DispatchField& field) {
    rows->addWidget(divider(body));
    EditableSetting::Options options;
    // A setting without a usable guide record gets no help button, so there is no button that
    // would open nothing.
    if (h3_dispatch_help::h3DispatchHelpFor(field.key)) {
      const QString key = field.key;
      const QString label = field.label;
      auto* help = new H3DispatchHelpButton(
          label, [this, key, label] { h3_dispatch_help::showH3DispatchHelp(this, key, label); });
      help->setObjectName(QStringLiteral("h3-help-button-") + key);
      options.help = help;
    }
    const std::string key = field.key.toStdString();
    auto* row = new EditableSetting(
        QStringLiteral("h3-dispatch-") + field.key, field.label, QString(), QString(),
        [field](const QString& text) { return parseH3DispatchField(field, text); },
        [this, key](std::int64_t value) {
          return save(json::object{{key, value}});
        },
        options, body);
    rows->addWidget(row);
    // sync() looks rows up by field key and uses the pointer without a test. A field listed there
    // must therefore get its row here, or the lookup would insert a null pointer.
    rows_[field.key] = row;
  };
  for (const auto& f : h3DispatchFields()) numberRow(f);
  numberRow(h3PoolDelayField());

  rows->addWidget(divider(body));
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(16, 10, 16, 6);
  footer->addStretch(1);
  defaults_ = components::makeButton(QStringLiteral("Varsayılana Dön"), QStringLiteral("outlined"), body);
  defaults_->setObjectName(QStringLiteral("h3-dispatch-defaults"));
  connect(defaults_, &QPushButton::clicked, this, &H3DispatchSettingsSection::resetToDefaults);
  footer->addWidget(defaults_);
  rows->addLayout(footer);

  auto* card = new components::SectionCard(QStringLiteral("Otomatik Atama"), body, QString(), {}, 0);
  card->setObjectName(QStringLiteral("settings-h3-dispatch"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(card);

  connect(&workspace_, &Workspace::changed, this, &H3DispatchSettingsSection::sync);
  sync();
}

void H3DispatchSettingsSection::setAdvancedOpen(bool open) {
  if (open == advancedOpen_) return;
  advancedOpen_ = open;
  // Zones are requested when the part opens, not with the page. sync() does not wait for them: it
  // shows the zones held now, and a later Workspace notification runs it again.
  if (open) workspace_.loadZones().then(this, [](const Task<void>&) {});
  sync();
}

void H3DispatchSettingsSection::sync() {
  const json::object& center = workspace_.center();
  // The centre record and the last saved document are both passed in, and the rows below read the
  // outcome, not the raw record.
  shown_ = H3DispatchSaved::current(center, saved_);
  shownDelay_ = h3PoolDelayOf(center);
  // Stored settings that are not an object: the defaults do not stand in for them.
  const bool unread = storedSettingsUnread(center);
  unread_->setVisible(unread);
  const json::value& enabled = data::member(shown_, "enabled");
  // A value that is missing or not a boolean shows as off.
  enabled_->setValue(!unread && enabled.is_bool() && enabled.get_bool());

  advancedToggle_->setIcon(QIcon(theme::chevronPixmap(advancedOpen_, theme::color(theme::mutedInk), 18)));
  advanced_->setVisible(advancedOpen_);
  // A closed part is not updated, so setAdvancedOpen() must run sync() after it changes the flag.
  if (advancedOpen_) {
    H3DispatchAdvanced::State state;
    state.zones = workspace_.zones();
    state.windows = _windowsOf(data::member(shown_, "activeWindows"));
    if (const json::array* ids = data::member(shown_, "disabledZoneIds").if_array())
      for (const json::value& id : *ids) state.disabledZoneIds << (id.is_null() ? QString() : data::textOf(id));
    state.windowsUnread = storedWindowsUnread(center);
    state.zonesUnread = storedZonesUnread(center);
    state.settingsUnread = unread;
    advanced_->setState(std::move(state));
  }

  for (const auto& f : h3DispatchFields()) {
    const std::int64_t value = data::integer(data::member(shown_, f.key.toStdString()));
    if (unread) {
      // A dash replaces the number and the edit text is empty, so data::integer's result for
      // unreadable settings does not appear as a stored value.
      rows_[f.key]->setValue(QStringLiteral("—"), QString());
      rows_[f.key]->setUnreadable(settingsUnreadSentence());
    } else {
      rows_[f.key]->setUnreadable(std::nullopt);
      rows_[f.key]->setValue(h3DispatchDisplay(f, value), h3DispatchInitialText(f, value));
    }
  }
  const H3DispatchField& pool = h3PoolDelayField();
  // The delay comes from the centre and not from shown_, so the unread test does not apply to it.
  // Having no value is a state of its own, shown as "Kapalı", and differs from a delay of 0.
  rows_[pool.key]->setValue(shownDelay_ ? h3DispatchDisplay(pool, *shownDelay_) : QStringLiteral("Kapalı"),
                            shownDelay_ ? h3DispatchInitialText(pool, *shownDelay_) : QString());
  // Enabled only when a reset would change something; resetToDefaults() repeats both tests because
  // it can also be called directly.
  defaults_->setEnabled(!unread && !h3DispatchDefaultChanges(shown_, shownDelay_).empty());
}

Task<void> H3DispatchSettingsSection::save(const json::object& changes) {
  QPointer<H3DispatchSettingsSection> self(this);
  return saveH3DispatchSettings(workspace_, changes).next(nullptr, [self](const Task<json::object>& t) {
    json::object document = t.take();
    if (!self) return;
    // The document is kept together with the centre's updatedAt as it stands when the save
    // completes. sync() passes the pair to H3DispatchSaved::current along with the centre.
    self->saved_ =
        H3DispatchSaved{std::move(document), data::textOf(data::member(self->workspace_.center(), "updatedAt"))};
    self->sync();
  });
}

void H3DispatchSettingsSection::resetToDefaults() {
  if (storedSettingsUnread(workspace_.center())) return;
  // Computed before the question is asked, so with nothing to reset no dialog appears. The answer
  // then saves this same set of changes.
  const json::object changes = h3DispatchDefaultChanges(shown_, shownDelay_);
  if (changes.empty()) return;
  QPointer<H3DispatchSettingsSection> self(this);
  components::confirm(this, QStringLiteral("Varsayılana dönülsün mü?"),
                      QStringLiteral("Otomatik Atama değerleri varsayılana döner."), QStringLiteral("Varsayılana Dön"),
                      true)
      .then(this, [self, changes](const Task<bool>& answer) {
        if (!self || !answer.get()) return;
        // No settings row started this save, so its failure is reported here as a notice.
        self->save(changes).then(self, [self](const Task<void>& t) {
          if (self && t.isFailed()) components::notice(self, api::friendlyError(t.error()), true);
        });
      });
}
