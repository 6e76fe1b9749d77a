#pragma once
// "Kurye İşaret Renkleri": the dialog in which centre staff choose the colour and opacity of
// assignable and full couriers on every map, with a live preview, a colour picker and one
// opacity slider per state. The save writes the centre's map appearance settings.

#include "core/async.h"
#include "features/map/courier_appearance.h"

#include <QDialog>

#include <optional>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class Workspace;
namespace components {
class BusyLabel;
class InlineBanner;
}  // namespace components

struct Hsv {
  double h = 0;  // 0 up to 360
  double s = 0;
  double v = 0;
  friend bool operator==(const Hsv&, const Hsv&) = default;
};
namespace map_appearance {
Hsv hsvOf(const QColor& color);
QColor colorOf(const Hsv& hsv);  // channels rounded to 8 bits
// The hue bar's pick: a grey, white or black colour becomes the vivid colour of the hue.
Hsv pickHue(const Hsv& current, double hue);
}  // namespace map_appearance

class MapAppearanceDialog : public QDialog {
  Q_OBJECT
 public:
  MapAppearanceDialog(Workspace& workspace, QWidget* parent = nullptr);

  const MapAppearanceDraft& initial() const { return initial_; }
  const MapAppearanceDraft& draft() const { return draft_; }
  CourierState target() const { return target_; }
  const Hsv& hsv() const { return hsv_; }
  bool saving() const { return saving_; }
  bool hexInvalid() const { return hexInvalid_; }
  const std::optional<QString>& error() const { return error_; }
  bool changed() const { return !(draft_ == initial_); }
  bool isDefault() const { return draft_ == MapAppearanceDraft(); }
  long long capacity() const;

  void syncPicker();
  void selectTarget(CourierState state);
  void setColor(const QColor& color, std::optional<Hsv> from = std::nullopt, bool updateHex = true);
  void setHsv(const Hsv& hsv);
  void setOpacity(CourierState state, double opacity);
  void reset();
  void save();
  // The colour code field's typing and Enter.
  void hexEdited(const QString& text);
  void hexSubmitted();

  QLineEdit* hexField() const { return hex_; }
  QPushButton* saveButton() const { return save_; }
  QPushButton* resetButton() const { return reset_; }
  QSlider* opacitySlider(CourierState state) const;
  // The body under 640 px: the left pane above the picker pane instead of beside it.
  bool stacked() const;

 protected:
  void reject() override;
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void sync();

  Workspace& workspace_;
  MapAppearanceDraft initial_;
  MapAppearanceDraft draft_;
  CourierState target_ = CourierState::assignable;
  Hsv hsv_;
  bool saving_ = false;
  bool hexInvalid_ = false;
  std::optional<QString> error_;
  bool syncing_ = false;

  QWidget* bodyViewport_ = nullptr;
  QBoxLayout* panes_ = nullptr;
  QWidget* preview_ = nullptr;
  QWidget* tiles_[2] = {nullptr, nullptr};
  QSlider* sliders_[2] = {nullptr, nullptr};
  QLabel* sliderValues_[2] = {nullptr, nullptr};
  QLabel* pickerTitle_ = nullptr;
  QLabel* rgb_ = nullptr;
  QWidget* svPanel_ = nullptr;
  QWidget* hueBar_ = nullptr;
  QWidget* swatches_[12] = {};
  QWidget* sample_ = nullptr;
  QLineEdit* hex_ = nullptr;
  QLabel* hexError_ = nullptr;
  // The notes of the members that could not be read.
  QLabel* unread_ = nullptr;
  components::InlineBanner* banner_ = nullptr;
  QPushButton* reset_ = nullptr;
  QLabel* unsaved_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* save_ = nullptr;
  components::BusyLabel* saveLabel_ = nullptr;
  QWidget* close_ = nullptr;
};

namespace map_appearance {
// Opens the dialog; true after a successful save.
Task<bool> showMapAppearanceDialog(QWidget* context, Workspace& workspace);
// The settings screen's opener: waits for a refresh, reports its error, opens the dialog
// and announces a save.
void editCourierColours(QWidget* context, Workspace& workspace);
}  // namespace map_appearance
