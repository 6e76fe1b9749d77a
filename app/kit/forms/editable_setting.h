#pragma once
// A value of the settings lists (per restaurant, per courier, their bulk tables and the
// automatic-dispatch settings) edited in place. The row sends nothing itself: it runs the
// screen's save action, shows that it is busy and shows its failure. Screens update it in
// place (setValue) after their refresh, so an open editor keeps its text.

#include "core/async.h"
#include "core/kurus.h"
#include "kit/forms/all_settings.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
namespace components {
class BusyLabel;
}

// The optional parts of an EditableSetting.
struct EditableSettingOptions {
  // Long texts (operation notes): a field of three to five lines, always below the label.
  bool multiline = false;
  // Shown in the empty field, e.g. the centre's value that applies when it is empty.
  QString hint;
  // A second action beside the editor ("Merkez Ayarı", "Notları Sil"); both or neither.
  QString resetLabel;
  std::function<Task<void>()> resetAction;
  // A help button after the label.
  QWidget* help = nullptr;
};

// A value edited in place through a text field and saved by the screen's request.
class EditableSetting : public QWidget {
  Q_OBJECT
 public:
  using Parse = std::function<all_settings::SettingParse(const QString&)>;
  using Save = std::function<Task<void>(std::int64_t)>;

  using Options = EditableSettingOptions;

  EditableSetting(const QString& key, const QString& label, const QString& value, const QString& editText, Parse parse,
                  Save onSave, Options options = {}, QWidget* parent = nullptr);

  void setValue(const QString& value, const QString& editText);
  // The text of the empty field, when it follows the screen's data.
  void setHint(const QString& hint);
  // The stored value could not be read: the editor opens with `note` on its error line and
  // refuses an empty field with it, so no made-up value is saved in its place. None once
  // the value reads again.
  void setUnreadable(std::optional<QString> note);
  // Gives the row its second action, or takes it away (an empty label or no action), in
  // place: an open editor keeps its text and focus.
  void setReset(const QString& label, std::function<Task<void>()> action);
  bool editing() const { return editing_; }
  bool busy() const { return busy_; }
  const std::optional<QString>& error() const { return error_; }
  bool narrow() const;
  QString valueText() const;
  QString fieldText() const;
  void setFieldText(const QString& text);

  // "Değiştir", "Vazgeç", "Kaydet" (also Enter) and the reset button.
  void open();
  void leave();
  void save();
  void reset();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void run(std::function<Task<void>()> action);
  void sync();

  QString label_;
  QString value_;
  QString editText_;
  Parse parse_;
  Save onSave_;
  Options options_;
  bool editing_ = false;
  bool busy_ = false;
  std::optional<QString> error_;
  std::optional<QString> unreadable_;

  QHBoxLayout* top_;
  QVBoxLayout* below_;
  QLabel* labelView_;
  QLabel* valueView_;
  QPushButton* change_;
  QWidget* editor_;
  QLineEdit* line_ = nullptr;
  QPlainTextEdit* multi_ = nullptr;
  QWidget* actions_;
  QPushButton* cancel_;
  QPushButton* reset_ = nullptr;
  QPushButton* save_;
  components::BusyLabel* saveLabel_;
  QLabel* errorView_;
  bool inline_ = true;
};

// Shows a kuruş amount in a money row: its text (or `shown`, e.g. "Farklı") and the lira
// text its editor opens with; an amount that cannot be read shows "—" (or `shown`), opens
// an empty editor with the unreadable note and is not saved until an amount is typed.
void showMoneySetting(EditableSetting& row, kurus::Amount amount, const std::optional<QString>& shown = std::nullopt);
