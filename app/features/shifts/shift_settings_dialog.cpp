/*
 * Builds the modal editor for the shift settings of a plan, plus two smaller dialogs: one shows
 * help text, the other picks the days a day is copied to. The inputs write into one draft, draft_,
 * through callbacks, and the sync methods carry its state back to tabs, rows, notes and locks.
 * Saving checks the draft, sets busy_, reads the current week's plan again to choose a stamp, then
 * sends the draft with that stamp. While busy_ is set the inputs are locked and the dialog refuses
 * to close. Request callbacks hold a QPointer, because the dialog may be gone when a reply
 * arrives.
 */
#include "features/shifts/shift_settings_dialog.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/shifts/shift_clock_field.h"
#include "features/shifts/shift_number_field.h"
#include "features/shifts/shift_rules.h"
#include "kit/app_icon_button.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/error_line.h"
#include "kit/filter_tabs.h"
#include "kit/forms/flow_layout.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/section_card.h"
#include "kit/side_panel.h"
#include "kit/style_role.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace json = boost::json;
using theme::TextStyle;

namespace {

// The small round "?" button beside a help card's title.
class HelpButton : public QToolButton {
 public:
  // The key becomes the object name. The action is copied into the click handler, so the caller's
  // function object may be a temporary; an empty one makes the click do nothing.
  HelpButton(const QString& screen, const QString& key, std::function<void()> action, QWidget* parent = nullptr)
      : QToolButton(parent) {
    setObjectName(key);
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(screen + QStringLiteral(": açıklama"));
    setToolTip(components::plainToolTip(screen + QStringLiteral(": açıklama")));
    connect(this, &QToolButton::clicked, this, [action] {
      if (action) action();
    });
  }

 protected:
  // Paints the whole button itself and does not call the base class, so no QToolButton frame, text
  // or icon appears. The ring colour is chosen at paint time from the hover state.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::color(underMouse() ? theme::brand : theme::strongLine), 1.2));
    p.setBrush(theme::color(theme::white));
    // The inset is half the pen width of 1.2, which keeps the ring inside the widget: on the 20 px
    // button the ellipse is 18.8 px wide and the stroke adds 0.6 on each side. Without it the
    // outer edge would be clipped.
    p.drawEllipse(QRectF(rect()).adjusted(0.6, 0.6, -0.6, -0.6));
    QFont f = theme::font(TextStyle::label, QFont::Bold);
    f.setPixelSize(12);
    p.setFont(f);
    p.setPen(theme::color(theme::mutedInk));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("?"));
  }
};

QLabel* smallGrey(const QString& text, QWidget* parent = nullptr) {
  return components::makeLabel(text, TextStyle::small, parent, theme::color(theme::mutedInk));
}

// Wraps, so a long note grows downward instead of widening the column it sits in.
QLabel* warningNote(const QString& text, QWidget* parent = nullptr) {
  auto* label = components::makeLabel(text, TextStyle::small, parent, theme::toneStrong(Tone::warning));
  label->setWordWrap(true);
  return label;
}

}  // namespace

// ---- help ---------------------------------------------------------------------------------------

namespace shifts {

// The title is used in several places: helpCard shows it as the card heading, and showShiftHelp
// puts it in the window title and in the dialog's object name. Changing the wording therefore
// changes that object name too.
ShiftHelp templateHelp() {
  return {
      QStringLiteral("Haftalık Plan"),
      {QStringLiteral("Değiştirince yayınlanmış ve kimsenin almadığı vardiyalar yeni saatlere uyar; yeni vardiyalar "
                      "yayınlanmış haftalara hemen eklenir."),
       QStringLiteral("Kurye almış vardiyaların saati değişmez; onları plandan düzenleyin."),
       QStringLiteral("Bitiş başlangıçtan önceyse vardiya ertesi gün biter.")}};
}

// The lines quote field captions that are set in the ShiftSettingsDialog constructor, such as
// "Mola süresi" and "Sınır doluyken", so a renamed caption has to be changed here as well. The
// allowance by minutes is a product: a break length of 15 with 2 breaks per shift gives 30
// minutes.
ShiftHelp breaksHelp() {
  return {
      QStringLiteral("Molalar"),
      {QStringLiteral("Kurye uygulamada \"Molayı başlat\"a basar; kurala uyan mola kendiliğinden onaylanır."),
       QStringLiteral("Sınır doluyken: \"Aynı anda molada\" doluysa kurye ne yapabilir? \"Sıraya girer\": yer "
                      "boşalınca molası kendiliğinden başlar. \"Saat seçer\": boş saatlerden birini seçip mola sırası "
                      "alır. \"İkisi de\": kurye ikisinden birini seçer."),
       QStringLiteral("Molası gelen kuryeye yeni paket verilmez; elinde paket varsa mola paketler teslim edilince "
                      "başlar."),
       QStringLiteral("Mola hakkı \"Dakika ile\": hak Mola süresi × Vardiya başına mola dakikadır. Kurye molayı erken "
                      "bitirirse kalan dakikaları sonra kullanır; dakikalar bitince mola hakkı biter."),
       QStringLiteral("Mola hakkı \"Mola sayısı ile\": her mola, ne kadar kısa olursa olsun, Vardiya başına mola "
                      "hakkından birini kullanır; tek mola en çok Mola süresi kadardır."),
       QStringLiteral("Vardiya dışında çalışabilen kuryeler vardiya dışında da mola alabilir."),
       QStringLiteral("Aynı anda molada 0 ise molalar kapalıdır.")}};
}

ShiftHelp reminderHelp() {
  return {QStringLiteral("Hatırlatma ve Gecikme"),
          {QStringLiteral("Hatırlatma vardiyadan bu kadar dakika önce kuryeye gider; 0 ise gitmez."),
           QStringLiteral("Tolerans geçince başlamamış kurye için size ve kuryeye yalnız uyarı gider.")}};
}

// Opens over the window that holds the context widget, or without a parent when the context is
// null. The returned task drops the dialog's result code, since closing help decides nothing.
Task<void> showShiftHelp(QWidget* context, const ShiftHelp& help) {
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("shift-help-dialog-") + help.title);
  dialog->setWindowTitle(help.title);
  auto* column = new QVBoxLayout(dialog);
  column->setContentsMargins(22, 18, 22, 16);
  column->setSpacing(10);
  column->addWidget(components::makeLabel(help.title, TextStyle::sectionTitle, dialog));
  for (const auto& line : help.lines) {
    auto* label = components::makeLabel(line, TextStyle::body, dialog);
    label->setWordWrap(true);
    // A wrapped label needs a known width before its height can be worked out; the fixed 420 px
    // lets the dialog's height follow from the text.
    label->setFixedWidth(420);
    column->addWidget(label);
  }
  auto* close = components::makeButton(QStringLiteral("Kapat"));
  close->setObjectName(QStringLiteral("shift-help-close"));
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  column->addWidget(close, 0, Qt::AlignRight);
  return components::openModal(dialog).next(nullptr, [](const Task<int>&) {});
}

}  // namespace shifts

// ---- ShiftCopyDaysDialog ------------------------------------------------------------------------

ShiftCopyDaysDialog::ShiftCopyDaysDialog(const QString& sourceDay, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("shift-copy-dialog"));
  setWindowTitle(QStringLiteral("Diğer günlere kopyala"));
  setFixedWidth(320);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 18, 20, 16);
  column->setSpacing(4);
  column->addWidget(components::makeLabel(QStringLiteral("Diğer günlere kopyala"), TextStyle::sectionTitle, this));
  column->addSpacing(8);
  for (const auto& day : shifts::weekdayKeys()) {
    // The source day gets no box, so a day cannot be copied onto itself.
    if (day == sourceDay) continue;
    auto* box = new QCheckBox(shifts::weekdayName(day.toInt()));
    box->setObjectName(QStringLiteral("shift-copy-day-") + day);
    // The day key travels with the box as a dynamic property. chosen() and dayBox() read it back
    // under the same property name.
    box->setProperty("day", day);
    // Checked before toggled is connected. The other way round, this call would run sync() while
    // apply_ has not been created yet.
    box->setChecked(true);
    box->setMinimumHeight(30);
    connect(box, &QCheckBox::toggled, this, [this] { sync(); });
    boxes_ << box;
    column->addWidget(box);
  }
  column->addSpacing(10);
  auto* actions = new QHBoxLayout;
  actions->addStretch(1);
  auto* cancel = components::makeCancelButton();
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  actions->addWidget(cancel);
  apply_ = components::makeButton(QStringLiteral("Kopyala"));
  apply_->setObjectName(QStringLiteral("shift-copy-apply"));
  connect(apply_, &QPushButton::clicked, this, &QDialog::accept);
  actions->addWidget(apply_);
  column->addLayout(actions);
  // No toggled signal has reached sync() so far, so the button's first state is set here, once
  // apply_ exists.
  sync();
}

// Returns the day keys in the order the boxes were created, not the order in which they were
// ticked.
QStringList ShiftCopyDaysDialog::chosen() const {
  QStringList out;
  for (auto* box : boxes_) {
    if (box->isChecked()) out << box->property("day").toString();
  }
  return out;
}

// Gives null for the source day, which has no box, and for a key that matches none of the boxes.
QCheckBox* ShiftCopyDaysDialog::dayBox(const QString& day) const {
  for (auto* box : boxes_) {
    if (box->property("day").toString() == day) return box;
  }
  return nullptr;
}

// With no day ticked the copy button is off, so the dialog cannot be accepted through it with an
// empty list.
void ShiftCopyDaysDialog::sync() { apply_->setEnabled(!chosen().isEmpty()); }

// Gives the ticked days on accept and nullopt on cancel. The choice is read from the dialog after
// it has closed, so the guard covers the case where it has been destroyed by then; that also
// counts as no choice.
Task<std::optional<QStringList>> ShiftCopyDaysDialog::ask(QWidget* context, const QString& sourceDay) {
  auto* dialog = new ShiftCopyDaysDialog(sourceDay, context ? context->window() : nullptr);
  QPointer<ShiftCopyDaysDialog> guard(dialog);
  return components::openModal(dialog).next(nullptr, [guard](const Task<int>& t) -> std::optional<QStringList> {
    if (t.get() != QDialog::Accepted || !guard) return std::nullopt;
    return guard->chosen();
  });
}

// ---- ShiftSettingsDialog ------------------------------------------------------------------------

ShiftSettingsDialog::ShiftSettingsDialog(Workspace& workspace, const json::value& plan, QWidget* parent)
    : QDialog(parent), workspace_(workspace) {
  setObjectName(QStringLiteral("shift-settings-dialog"));
  setWindowTitle(QStringLiteral("Vardiya Ayarları"));
  // original_ keeps the settings as the dialog opened with them, and planStamp_ the stamp that
  // came along. Edits go to draft_ alone, because save() later compares fresh settings with
  // original_ to decide which stamp to send.
  original_ = data::member(plan, "settings");
  planStamp_ = data::member(plan, "settingsUpdatedAt");
  draft_ = ShiftSettingsDraft::from(original_);
  setFixedWidth(720);
  const int windowHeight = parent ? parent->window()->height() : 884;
  // Leaves 64 px of the parent window free, within 320 to 820 px. A window 600 px high gives 536,
  // one of 350 px would give 286 and is raised to 320, and without a parent the assumed 884 gives
  // exactly 820.
  resize(720, std::clamp(windowHeight - 64, 320, 820));

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  close_ = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Kapat"), QStringLiteral("Esc"),
                                         [this] { reject(); });
  close_->setObjectName(QStringLiteral("shift-settings-close"));
  outer->addWidget(
      new PanelHeader(QStringLiteral("Vardiya Ayarları"), QStringLiteral("VARDİYALAR"), nullptr, QString(), {close_}));

  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(20, 16, 20, 16);
  column->setSpacing(12);

  // Shifts on or off.
  auto* onOff = new QWidget;
  auto* onOffRow = new QHBoxLayout(onOff);
  onOffRow->setContentsMargins(0, 0, 0, 0);
  onOffRow->addWidget(components::makeLabel(QStringLiteral("Vardiyalar"), TextStyle::bodyStrong, onOff), 1);
  enabled_ = new QCheckBox;
  enabled_->setObjectName(QStringLiteral("shift-settings-enabled"));
  enabled_->setProperty("variant", QStringLiteral("switch"));
  // Set before the signal is connected, so that filling in the loaded value does not mark the
  // setting as given by the user.
  enabled_->setChecked(draft_.enabled);
  connect(enabled_, &QCheckBox::toggled, this, [this](bool on) {
    draft_.enabled = on;
    draft_.markSet(QStringLiteral("enabled"));
    syncNotes();
  });
  onOffRow->addWidget(enabled_);
  auto* onOffBox = new QWidget;
  auto* onOffColumn = new QVBoxLayout(onOffBox);
  onOffColumn->setContentsMargins(0, 0, 0, 0);
  onOffColumn->setSpacing(4);
  onOffColumn->addWidget(onOff);
  onOffColumn->addWidget(unreadNote(QStringLiteral("shift-settings-enabled"), QStringLiteral("enabled"), onOffBox));
  column->addWidget(new components::SectionCard(QString(), onOffBox));

  // The weekly template.
  auto* weekly = new QWidget;
  auto* weeklyColumn = new QVBoxLayout(weekly);
  weeklyColumn->setContentsMargins(0, 0, 0, 0);
  weeklyColumn->setSpacing(10);
  // Starts without items; syncDayTabs() at the end of the constructor fills in the days and their
  // block counts.
  dayTabs_ = new components::FilterTabs({}, selectedDay_, [this](const QVariant& v) { selectDay(v.toString()); });
  dayTabs_->setObjectName(QStringLiteral("shift-template-days"));
  weeklyColumn->addWidget(dayTabs_, 0, Qt::AlignLeft);
  dayName_ = components::makeLabel(QString(), TextStyle::bodyStrong, weekly);
  dayName_->setObjectName(QStringLiteral("shift-template-day-name"));
  weeklyColumn->addWidget(dayName_);
  noBlocks_ = smallGrey(QStringLiteral("Vardiya yok."), weekly);
  noBlocks_->setObjectName(QStringLiteral("shift-template-empty"));
  weeklyColumn->addWidget(noBlocks_);
  unreadDay_ = warningNote(QString(), weekly);
  unreadDay_->setObjectName(QStringLiteral("shift-template-unread"));
  weeklyColumn->addWidget(unreadDay_);
  // An empty holder for the rows of the selected day. syncBlocks() creates and replaces them
  // through blockLayout_.
  auto* blocks = new QWidget;
  blockLayout_ = new QVBoxLayout(blocks);
  blockLayout_->setContentsMargins(0, 0, 0, 0);
  blockLayout_->setSpacing(6);
  weeklyColumn->addWidget(blocks);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  add_ = components::makeButton(QStringLiteral("Vardiya Ekle"), QStringLiteral("outlined"));
  add_->setObjectName(QStringLiteral("shift-block-add"));
  add_->setIcon(theme::icon(QStringLiteral("plus"), theme::color(theme::ink)));
  connect(add_, &QPushButton::clicked, this, &ShiftSettingsDialog::addBlock);
  buttons->addWidget(add_);
  copy_ = components::makeButton(QStringLiteral("Diğer günlere kopyala"), QStringLiteral("outlined"));
  copy_->setObjectName(QStringLiteral("shift-copy-days"));
  copy_->setIcon(theme::icon(QStringLiteral("copy"), theme::color(theme::ink)));
  connect(copy_, &QPushButton::clicked, this, &ShiftSettingsDialog::copyDays);
  buttons->addWidget(copy_);
  buttons->addStretch(1);
  weeklyColumn->addLayout(buttons);
  column->addWidget(helpCard(shifts::templateHelp(), QStringLiteral("shift-help-template"), weekly));

  // Break rules.
  auto* breaks = new QWidget;
  auto* breakFlow = new FlowLayout(breaks, 12, 10);
  breakFlow->setContentsMargins(0, 0, 0, 0);
  breakFlow->addWidget(numberSetting(QStringLiteral("shift-break-concurrent"),
                                     QStringLiteral("Aynı anda molada (kişi)"),
                                     QStringLiteral("breakRules.maxConcurrent"), &ShiftSettingsDraft::maxConcurrent,
                                     QStringLiteral("Molalar kapalı")));
  breakFlow->addWidget(numberSetting(QStringLiteral("shift-break-minutes"), QStringLiteral("Mola süresi (dk)"),
                                     QStringLiteral("breakRules.maxMinutes"), &ShiftSettingsDraft::maxMinutes));
  breakFlow->addWidget(numberSetting(QStringLiteral("shift-break-count"), QStringLiteral("Vardiya başına mola"),
                                     QStringLiteral("breakRules.maxBreaksPerShift"),
                                     &ShiftSettingsDraft::maxBreaksPerShift));
  breakFlow->addWidget(choiceSetting(QStringLiteral("shift-break-allowance"), QStringLiteral("Mola hakkı"),
                                     QStringLiteral("breakRules.allowance"), &ShiftSettingsDraft::allowance,
                                     shifts::allowanceChoices()));
  breakFlow->addWidget(choiceSetting(QStringLiteral("shift-break-when-full"), QStringLiteral("Sınır doluyken"),
                                     QStringLiteral("breakRules.whenFull"), &ShiftSettingsDraft::whenFull,
                                     shifts::whenFullChoices()));
  column->addWidget(helpCard(shifts::breaksHelp(), QStringLiteral("shift-help-breaks"), breaks));

  // Reminder and late tolerance.
  auto* reminder = new QWidget;
  auto* reminderFlow = new FlowLayout(reminder, 12, 10);
  reminderFlow->setContentsMargins(0, 0, 0, 0);
  reminderFlow->addWidget(numberSetting(QStringLiteral("shift-reminder"), QStringLiteral("Hatırlatma (dk önce)"),
                                        QStringLiteral("reminderMinutes"), &ShiftSettingsDraft::reminderMinutes));
  reminderFlow->addWidget(
      numberSetting(QStringLiteral("shift-late-tolerance"), QStringLiteral("Geç kalma toleransı (dk)"),
                    QStringLiteral("lateToleranceMinutes"), &ShiftSettingsDraft::lateToleranceMinutes));
  column->addWidget(helpCard(shifts::reminderHelp(), QStringLiteral("shift-help-reminder"), reminder));
  column->addStretch(1);

  auto* scroll = new QScrollArea;
  // The body takes the width of the viewport. With the horizontal bar switched off, the flow
  // layouts have to wrap within that width.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(body);
  outer->addWidget(scroll, 1);

  // Footer.
  auto* rule = new QFrame;
  rule->setFixedHeight(1);
  theme::setRole(rule, "rule");
  outer->addWidget(rule);
  auto* footer = new QHBoxLayout;
  footer->setContentsMargins(20, 10, 20, 12);
  footer->setSpacing(8);
  errorLine_ = new components::ErrorLine(QString());
  errorLine_->setObjectName(QStringLiteral("shift-settings-error"));
  errorLine_->setVisible(false);
  footer->addWidget(errorLine_, 1);
  footer->addStretch(1);
  cancel_ = components::makeCancelButton();
  cancel_->setObjectName(QStringLiteral("shift-settings-cancel"));
  connect(cancel_, &QPushButton::clicked, this, &ShiftSettingsDialog::reject);
  footer->addWidget(cancel_);
  save_ = new QPushButton;
  save_->setObjectName(QStringLiteral("shift-settings-save"));
  save_->setProperty("variant", QStringLiteral("filled"));
  save_->setCursor(Qt::PointingHandCursor);
  auto* saveRow = new QHBoxLayout(save_);
  saveRow->setContentsMargins(16, 0, 16, 0);
  saveLabel_ = new components::BusyLabel(QStringLiteral("Kaydet"), false, QColor(theme::white), 18, save_);
  theme::applyTextStyle(saveLabel_->label(), TextStyle::button, theme::color(theme::white));
  saveRow->addWidget(saveLabel_);
  // The text sits in a child label, so the button's own size hint does not account for it. The
  // minimum width is the label plus the two 16 px side margins: a label of 60 px needs 92.
  save_->setMinimumSize(saveLabel_->sizeHint().width() + 32, 36);
  connect(save_, &QPushButton::clicked, this, &ShiftSettingsDialog::save);
  save_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  footer->addWidget(save_);
  outer->addLayout(footer);
  // Enter in a field never presses a button of the dialog.
  for (auto* button : findChildren<QPushButton*>()) button->setAutoDefault(false);

  // These run last because they touch widgets from the whole constructor, down to the save button
  // in the footer. The tabs come first, as they still have no items.
  syncDayTabs();
  syncBlocks();
  syncNotes();
  syncBusy();
}

ShiftSettingsDialog::~ShiftSettingsDialog() = default;

// Wraps a body widget in a card with a title and a help button. The help text is captured by
// value, since callers pass temporaries that are gone long before the button is clicked.
QWidget* ShiftSettingsDialog::helpCard(const ShiftHelp& help, const QString& helpKey, QWidget* body) {
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(8);
  titleRow->addWidget(components::makeLabel(help.title, TextStyle::sectionTitle, inner));
  titleRow->addWidget(new HelpButton(help.title, helpKey, [this, help] { shifts::showShiftHelp(this, help); }));
  titleRow->addStretch(1);
  column->addLayout(titleRow);
  column->addWidget(body);
  return new components::SectionCard(QString(), inner);
}

// Creates the warning for one setting and registers it in unreadNotes_, from where syncNotes()
// shows or hides it. The member path is what the draft is asked about; the key only shapes the
// object name. Entries are not removed again, so the label has to live as long as the dialog.
QLabel* ShiftSettingsDialog::unreadNote(const QString& key, const QString& member, QWidget* parent) {
  auto* note = warningNote(shifts::unreadSettingNote(member), parent);
  note->setObjectName(key + QStringLiteral("-unread"));
  unreadNotes_ << qMakePair(member, note);
  return note;
}

// Builds one number input bound to a draft field through a pointer to member. The member path and
// the field must name the same setting: the path decides whether it counts as unread, the field
// holds its value.
QWidget* ShiftSettingsDialog::numberSetting(const QString& key, const QString& label, const QString& member,
                                            qint64 ShiftSettingsDraft::*field, const QString& note) {
  auto* box = new QWidget;
  box->setFixedWidth(190);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // A figure that could not be read opens empty: no default stands in for it.
  const QString initial = draft_.isUnread(member) ? QString() : QString::number(draft_.*field);
  auto* input = new ShiftNumberField(key, label, initial, [this, field, member](const QString& text) {
    // Text that yields no whole number stores -1 instead of leaving the previous figure in the
    // draft, where it could be saved unnoticed. It also keeps such text apart from 0, which for
    // maxConcurrent means that breaks are off.
    draft_.*field = shifts::readWholeNumber(text).value_or(-1);
    draft_.markSet(member);
    syncNotes();
  });
  // Kept so that syncBusy() can lock the field during a save.
  numberFields_ << input;
  column->addWidget(input);
  if (!note.isEmpty()) {
    // breaksOff_ holds a single label, and syncNotes() ties it to maxConcurrent. So just one
    // number setting may pass a note; a second one would replace the pointer and leave the first
    // label without updates.
    breaksOff_ = smallGrey(note, box);
    breaksOff_->setObjectName(key + QStringLiteral("-note"));
    column->addWidget(breaksOff_);
  }
  column->addWidget(unreadNote(key, member, box));
  return box;
}

// Builds one segmented choice bound to a text field of the draft. As in numberSetting(), the
// member path and the field must belong to the same setting. What is stored is the code of the
// choice, not its caption.
QWidget* ShiftSettingsDialog::choiceSetting(const QString& key, const QString& label, const QString& member,
                                            QString ShiftSettingsDraft::*field,
                                            const QList<QPair<QString, QString>>& choices) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  auto* caption = components::makeLabel(label, TextStyle::label, box);
  column->addWidget(caption);
  QList<components::FilterTabItem> items;
  for (const auto& [code, text] : choices)
    items << components::FilterTabItem{std::nullopt, key + QLatin1Char('-') + code, text, code};
  // The callback needs the tabs pointer, which exists only after the constructor it is passed to
  // has returned. The shared cell is filled right after that and is null until then, hence the
  // check inside the callback.
  auto cell = std::make_shared<components::FilterTabs*>(nullptr);
  // A code that could not be read selects no segment.
  const QVariant initial = draft_.isUnread(member) ? QVariant() : QVariant(draft_.*field);
  auto* tabs = new components::FilterTabs(items, initial, [this, field, member, cell](const QVariant& v) {
    if (busy_) return;
    draft_.*field = v.toString();
    draft_.markSet(member);
    // The selection is set from the draft, so the highlighted segment and the stored code agree.
    if (*cell) (*cell)->setValue(draft_.*field);
    syncNotes();
  });
  *cell = tabs;
  tabs->setObjectName(key);
  for (int i = 0; i < choices.size(); ++i) {
    // Segments were added in the order of the choices, so index i means the same entry in both.
    if (QWidget* segment = tabs->tab(i))
      segment->setToolTip(components::plainToolTip(label + QStringLiteral(": ") + choices[i].second));
  }
  choiceTabs_ << tabs;
  column->addWidget(tabs, 0, Qt::AlignLeft);
  column->addWidget(unreadNote(key, member, box));
  return box;
}

// Rebuilds the day tabs with their block counts, then sets the selection again on the new items.
// Has to run after a change to the number of blocks on a day, as addBlock(), removeBlock() and
// copyDayTo() do. A day without an entry in the template counts as 0.
void ShiftSettingsDialog::syncDayTabs() {
  QList<components::FilterTabItem> items;
  for (const auto& day : shifts::weekdayKeys()) {
    // A day that could not be read has no count to show.
    const bool unread = draft_.isUnread(shifts::weekdayMember(day));
    items << components::FilterTabItem{
        unread ? std::nullopt : std::optional<qint64>(draft_.weeklyTemplate.value(day).size()),
        QStringLiteral("shift-template-day-") + day, shifts::weekdayShortName(day.toInt()), day};
  }
  dayTabs_->setItems(items);
  dayTabs_->setValue(selectedDay_);
}

// Makes the rows match the blocks of the selected day. It compares the keys of the wanted rows
// with those shown and rebuilds only on a difference, so a call that changes nothing leaves the
// input fields, and the focus in them, alone.
void ShiftSettingsDialog::syncBlocks() {
  const auto blocks = draft_.weeklyTemplate.value(selectedDay_);
  QStringList keys;
  for (int i = 0; i < blocks.size(); ++i) {
    // The key joins day, position, serial and revision: "shift-block-1-0-7-2" is day 1, position
    // 0, serial 7, revision 2. The position matters because the row callbacks capture it. If
    // serials 4, 5, 6 lose the first block, 5 and 6 move to positions 0 and 1, their keys change,
    // and the rows are rebuilt with the right index.
    keys << QStringLiteral("shift-block-%1-%2-%3-%4").arg(selectedDay_).arg(i).arg(blocks[i].serial).arg(revision_);
  }
  QStringList shown;
  for (const auto& r : rows_) shown << r.key;
  if (keys != shown) {
    // Old rows leave the dialog at once (a remove button may still be running its click).
    for (auto& r : rows_) {
      blockLayout_->removeWidget(r.row);
      r.row->hide();
      // Taken out of the dialog now and not just when the deferred delete runs, because the new
      // rows reuse object names such as shift-block-start-0 and a lookup could otherwise find the
      // old field.
      r.row->setParent(nullptr);
      r.row->deleteLater();
    }
    rows_.clear();
    for (int i = 0; i < blocks.size(); ++i) {
      const ShiftBlockDraft& block = blocks[i];
      BlockRow r;
      r.key = keys[i];
      r.row = new QWidget;
      r.row->setObjectName(r.key);
      auto* line = new QHBoxLayout(r.row);
      line->setContentsMargins(0, 0, 0, 0);
      line->setSpacing(10);
      // A copy of the day, so a callback that fires after a switch still writes to the day its row
      // was made for.
      const QString day = selectedDay_;
      // Looks the block up anew at each edit instead of keeping a pointer, because adding or
      // removing blocks can move the list's storage. Gives null when the day or the position no
      // longer exists, and the edit is then dropped.
      const auto blockAt = [this, day, i]() -> ShiftBlockDraft* {
        auto it = draft_.weeklyTemplate.find(day);
        if (it == draft_.weeklyTemplate.end() || i >= it->size()) return nullptr;
        return &(*it)[i];
      };
      r.start = new ShiftClockField(QStringLiteral("shift-block-start-%1").arg(i), QStringLiteral("Başlangıç"),
                                    block.start, [this, blockAt](const QString& t) {
                                      if (auto* b = blockAt()) b->start = t;
                                      syncNotes();
                                    });
      r.start->setFixedWidth(110);
      r.end = new ShiftClockField(QStringLiteral("shift-block-end-%1").arg(i), QStringLiteral("Bitiş"), block.end,
                                  [this, blockAt](const QString& t) {
                                    if (auto* b = blockAt()) b->end = t;
                                    syncNotes();
                                  });
      r.end->setFixedWidth(110);
      r.capacity = new ShiftNumberField(QStringLiteral("shift-block-capacity-%1").arg(i), QStringLiteral("Kişi sayısı"),
                                        QString::number(block.capacity), [blockAt](const QString& t) {
                                          // Text that yields no whole number becomes 0 here, not
                                          // -1 as in numberSetting(). No note depends on the
                                          // capacity, so syncNotes() is not needed.
                                          if (auto* b = blockAt()) b->capacity = shifts::readWholeNumber(t).value_or(0);
                                        });
      r.capacity->setFixedWidth(110);
      r.nextDay = smallGrey(QStringLiteral("+1 gün"));
      r.nextDay->setObjectName(QStringLiteral("shift-block-next-day-%1").arg(i));
      r.remove = new components::AppIconButton(QStringLiteral("close"), QStringLiteral("Sil"), std::nullopt,
                                               [this, i] { removeBlock(i); });
      r.remove->setObjectName(QStringLiteral("shift-block-remove-%1").arg(i));
      line->addWidget(r.start, 0, Qt::AlignBottom);
      line->addWidget(r.end, 0, Qt::AlignBottom);
      line->addWidget(r.capacity, 0, Qt::AlignBottom);
      line->addWidget(r.nextDay, 0, Qt::AlignBottom);
      line->addStretch(1);
      line->addWidget(r.remove, 0, Qt::AlignBottom);
      blockLayout_->addWidget(r.row);
      rows_ << r;
    }
  }
  dayName_->setText(shifts::weekdayName(selectedDay_.toInt()));
  const QString dayMember = shifts::weekdayMember(selectedDay_);
  const bool unread = draft_.isUnread(dayMember);
  // An unread day also has no rows to show, but it must not be presented as a day without shifts;
  // it gets the warning below instead.
  noBlocks_->setVisible(blocks.isEmpty() && !unread);
  unreadDay_->setText(shifts::unreadSettingNote(dayMember));
  unreadDay_->setVisible(unread);
  // Has to follow the row loop: fresh rows have neither their next-day note nor their lock set,
  // and the add and copy buttons depend on the day now selected.
  syncNotes();
  syncBusy();
}

// Refreshes what depends on the draft without rebuilding rows, so it can run while the user types.
// The loop stops at the shorter of rows_ and blocks, which keeps both indexes in range if the rows
// have not caught up with the draft yet.
void ShiftSettingsDialog::syncNotes() {
  const auto blocks = draft_.weeklyTemplate.value(selectedDay_);
  for (int i = 0; i < rows_.size() && i < blocks.size(); ++i) {
    // Shown for a block such as 22:00 to 06:00, whose end falls on the following day.
    rows_[i].nextDay->setVisible(shifts::shiftEndsNextDay(blocks[i].start, blocks[i].end));
  }
  // Null until numberSetting() has been called with a note.
  if (breaksOff_)
    breaksOff_->setVisible(draft_.maxConcurrent == 0 && !draft_.isUnread(QStringLiteral("breakRules.maxConcurrent")));
  for (const auto& [member, note] : std::as_const(unreadNotes_)) note->setVisible(draft_.isUnread(member));
}

// Applies busy_ to the controls and has to be called after each change of it. It also works out
// the add and copy buttons again, which depend on the selected day as well, so syncBlocks() calls
// it too.
void ShiftSettingsDialog::syncBusy() {
  const bool free = !busy_;
  close_->setEnabled(free);
  enabled_->setEnabled(free);
  dayTabs_->setEnabled(free);
  // Turns the button off once the day holds kMaxBlocksPerDay blocks. addBlock() checks the same
  // limit itself.
  add_->setEnabled(free && draft_.weeklyTemplate.value(selectedDay_).size() < shifts::kMaxBlocksPerDay);
  // The blocks of a day that could not be read are not known: there is nothing to copy.
  copy_->setEnabled(free && !draft_.isUnread(shifts::weekdayMember(selectedDay_)));
  // Every input is locked while saving: a value typed now would skip the check or be lost.
  for (auto& r : rows_) {
    r.start->setFieldEnabled(free);
    r.end->setFieldEnabled(free);
    r.capacity->setFieldEnabled(free);
    r.remove->setEnabled(free);
  }
  for (auto* f : numberFields_) f->setFieldEnabled(free);
  for (auto* t : choiceTabs_) t->setEnabled(free);
  cancel_->setEnabled(free);
  save_->setEnabled(free);
  saveLabel_->setBusy(busy_);
}

void ShiftSettingsDialog::selectDay(const QString& day) {
  if (busy_) return;
  // Must be set before syncBlocks(), which reads it. The day is part of each row key, so rows are
  // replaced on a switch even when both days hold equal blocks.
  selectedDay_ = day;
  dayTabs_->setValue(day);
  syncBlocks();
}

void ShiftSettingsDialog::addBlock() {
  if (busy_) return;
  // The index operator creates an empty list for a day that has no entry yet, so the first block
  // has somewhere to go.
  auto& blocks = draft_.weeklyTemplate[selectedDay_];
  if (blocks.size() >= shifts::kMaxBlocksPerDay) return;
  // On a day that could not be read the user's blocks become the day.
  draft_.markSet(shifts::weekdayMember(selectedDay_));
  if (blocks.isEmpty()) {
    blocks << ShiftBlockDraft::make(QStringLiteral("09:00"), QStringLiteral("17:00"), 1);
  } else {
    ShiftBlockDraft next = blocks.last().copy(false);
    // The new block starts where the last one ends: after 09:00 to 17:00 it begins at 17:00. Only
    // the start is overwritten; the other values stay as copy(false) gives them.
    next.start = blocks.last().end;
    blocks << next;
  }
  // The tab shows the block count and the rows show the blocks, so both need a refresh.
  // syncBlocks() also updates the limit on the add button.
  syncDayTabs();
  syncBlocks();
}

// The index is the position the row was built with. One outside the list is ignored, and the
// rebuild afterwards gives the remaining rows their new positions.
void ShiftSettingsDialog::removeBlock(int index) {
  if (busy_) return;
  auto& blocks = draft_.weeklyTemplate[selectedDay_];
  if (index < 0 || index >= blocks.size()) return;
  blocks.removeAt(index);
  syncDayTabs();
  syncBlocks();
}

// Copies the selected day to the targets and marks each of them as given by the user, which
// matters for a target that could not be read. An unread source is refused, since its blocks are
// not known and would replace those of the other days.
void ShiftSettingsDialog::copyDayTo(const QStringList& targets) {
  if (targets.isEmpty() || draft_.isUnread(shifts::weekdayMember(selectedDay_))) return;
  shifts::copyShiftDay(draft_.weeklyTemplate, selectedDay_, targets);
  for (const auto& target : targets) draft_.markSet(shifts::weekdayMember(target));
  // The revision is part of the row key, so raising it makes syncBlocks() rebuild the rows even
  // where day, position and serial are unchanged.
  ++revision_;
  syncDayTabs();
  syncBlocks();
}

void ShiftSettingsDialog::copyDays() {
  if (busy_) return;
  QPointer<ShiftSettingsDialog> self(this);
  ShiftCopyDaysDialog::ask(this, selectedDay_).then(this, [self](const Task<std::optional<QStringList>>& t) {
    // isOk() is tested before get(), so the value is taken only from a task that succeeded; an
    // empty value means the user cancelled.
    if (!self || !t.isOk() || !t.get()) return;
    self->copyDayTo(*t.get());
  });
}

// Shows the message in the footer but leaves busy_ alone. Code that has already started a request
// must clear it as well, as the failed handler in save() does.
void ShiftSettingsDialog::fail(const QString& message) {
  error_ = message;
  errorLine_->setMessage(message);
  errorLine_->setVisible(true);
}

void ShiftSettingsDialog::save() {
  if (busy_) return;
  // The unread check comes before the value check, so the user first hears which setting has no
  // known value. Both run before busy_ is set, so an early return leaves the dialog usable.
  if (const auto unread = shifts::shiftSettingsUnread(draft_)) {
    fail(*unread);
    return;
  }
  if (const auto problem = shifts::shiftSettingsProblem(draft_)) {
    fail(*problem);
    return;
  }
  // Set before the first request, so a second click returns at the top and the draft cannot change
  // through its inputs between the checks and the write.
  busy_ = true;
  error_.reset();
  errorLine_->setVisible(false);
  syncBusy();

  // The reply handler below uses this reference, so the workspace's Api has to outlive the
  // request.
  Api& api = workspace_.api();
  // Read once, so the plan is fetched from and the settings are written to the same center even if
  // the workspace changes in between.
  const QString center = workspace_.centerId();
  // The same week start serves as both ends of the range, so the request covers the current week
  // alone. Only the settings and their stamp are used from the reply.
  const QString week = shifts::shiftDateKey(shifts::shiftWeekStart(workspace_.clock().now()));
  QPointer<ShiftSettingsDialog> self(this);
  // The common way out for errors in each stage. It unlocks the dialog and keeps the draft, so the
  // user can try again with the edits intact.
  const auto failed = [self](std::exception_ptr error) {
    if (!self) return;
    self->busy_ = false;
    self->fail(api::friendlyError(error));
    self->syncBusy();
  };
  Task<json::value> plan;
  // The call can throw before there is a task to wait for. Without the catch, busy_ would stay set
  // and the dialog could be neither edited nor closed.
  try {
    plan = api.request(shifts::shiftPlanPath(center, week, week));
  } catch (...) {
    failed(std::current_exception());
    return;
  }
  plan.then(this, [self, &api, center, failed](const Task<json::value>& fresh) {
    if (!self) return;
    QString stamp;
    try {
      const json::value reply = api::recordOf(fresh.get());
      // The stamp goes back exactly as read: a stamp that is not a text refuses the save.
      json::value chosen = self->planStamp_;
      // If the stored settings still equal those the dialog opened with, the newer stamp is sent:
      // opened with stamp A, now B with the same content, sends B. If they differ, or the fresh
      // stamp is null, A stays, so the save carries the stamp of the settings the user actually
      // saw.
      if (shifts::sameShiftSettings(data::member(reply, "settings"), self->original_)) {
        const json::value& freshStamp = data::member(reply, "settingsUpdatedAt");
        if (!freshStamp.is_null()) chosen = freshStamp;
      }
      stamp = data::textOf(api::stampAsRead(chosen, api::Stamp::text, json::string()));
    } catch (...) {
      failed(std::current_exception());
      return;
    }
    Task<json::value> put;
    try {
      // The body is built from the draft only now, but the inputs have been locked since the
      // checks, so it holds the values that passed them.
      put = api.mutate(shifts::shiftSettingsPath(center), shifts::shiftSettingsBody(self->draft_, stamp),
                       QStringLiteral("PUT"));
    } catch (...) {
      failed(std::current_exception());
      return;
    }
    put.then(self, [self, failed](const Task<json::value>& written) {
      if (!self) return;
      if (written.isFailed()) {
        failed(written.error());
        return;
      }
      self->busy_ = false;
      // Accepted is reached only after the write has succeeded, and open() turns it into true.
      self->done(QDialog::Accepted);
    });
  });
}

// Swallows Escape during a save; other keys, and Escape at other times, get the normal QDialog
// handling.
void ShiftSettingsDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && busy_) return;
  QDialog::keyPressEvent(event);
}

// The cancel button, the close button and Escape end up here, as does closing the window, which
// QDialog routes through reject(). Leaving during a save would report false to the caller although
// the settings may still be written.
void ShiftSettingsDialog::reject() {
  if (busy_) return;
  QDialog::reject();
}

// The task gives true only when the settings were saved and false when the user left without
// saving, so the caller can tell whether the plan it holds is out of date.
Task<bool> ShiftSettingsDialog::open(QWidget* context, Workspace& workspace, const json::value& plan) {
  auto* dialog = new ShiftSettingsDialog(workspace, plan, context ? context->window() : nullptr);
  return components::openModal(dialog).next(nullptr, [](const Task<int>& t) { return t.get() == QDialog::Accepted; });
}
