#pragma once
// The form of an AddressDraft: a picker per catalogue level, the three free fields and
// the pin status box; and the option picker of one level (AddressOptionsDialog).

#include "core/async.h"

#include <boost/json.hpp>

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class AddressDraft;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QGridLayout;
class QBoxLayout;
namespace components {
class ErrorLine;
}

namespace structured_address {
// The text a picker may take as typed at this level, or none.
std::optional<QString> typedChoice(int level, const QString& query, bool loading, const boost::json::array& options);
// The options whose label contains the query (both under data::searchKey), in order.
boost::json::array shownOptions(const boost::json::array& options, const QString& query);
// The search keys of a loaded list, computed once; a keystroke only compares.
struct OptionIndex {
  std::vector<QString> labels;
  std::vector<QString> keys;
  void build(const boost::json::array& options);
  // Positions of the options whose key contains the query's key, in order.
  std::vector<int> filter(const QString& query) const;
};
// The pin status line of the draft.
QString pinStatus(const AddressDraft& draft);
// Width from which the pairs stand side by side.
inline constexpr int kPairWidth = 380;
}  // namespace structured_address

class AddressOptionsDialog : public QDialog {
  Q_OBJECT
 public:
  AddressOptionsDialog(AddressDraft& draft, int level, QWidget* parent = nullptr);
  void load(bool refresh = false);
  void setQuery(const QString& text);
  std::optional<QString> typed() const;
  const boost::json::array& optionList() const { return options_; }
  bool loading() const { return loading_; }
  const std::optional<QString>& error() const { return error_; }
  // The result: the chosen option, {label: typed text}, or none.
  const std::optional<boost::json::object>& result() const { return result_; }
  QLineEdit* search() const { return search_; }
  QListWidget* list() const { return list_; }
  QPushButton* typedButton() const { return typed_; }
  const std::vector<int>& shown() const { return shown_; }
  QLabel* emptyLabel() const { return empty_; }

 private:
  void sync();
  void finish(boost::json::object option);
  QPointer<AddressDraft> draft_;
  int level_;
  QString query_;
  boost::json::array options_;
  structured_address::OptionIndex index_;
  std::vector<int> shown_;
  bool loading_ = true;
  std::optional<QString> error_;
  std::optional<boost::json::object> result_;
  int generation_ = 0;
  QLineEdit* search_ = nullptr;
  components::ErrorLine* errorLine_ = nullptr;
  QListWidget* list_ = nullptr;
  QLabel* empty_ = nullptr;
  QWidget* loader_ = nullptr;
  QPushButton* typed_ = nullptr;
};

class StructuredAddressFields : public QWidget {
  Q_OBJECT
 public:
  // onPin: what the pin button does; none opens the delivery-pin picker.
  StructuredAddressFields(AddressDraft& draft, bool enabled = true, std::function<void()> onPin = {},
                          QWidget* parent = nullptr);
  void setEnabledForm(bool enabled);
  // Checks the first four levels; shows " seçin." under the empty ones. True when valid.
  bool validate();
  // Opens the level's picker (also the tap of its field).
  void openLevel(int level);
  // The option picker the form opens; tests replace it.
  static std::function<Task<std::optional<boost::json::object>>(QWidget*, AddressDraft&, int level)>& optionPicker();
  bool sideBySide() const { return sideBySide_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void sync();
  void arrange();
  void pinFlow();
  QPointer<AddressDraft> draft_;
  bool enabled_ = true;
  std::function<void()> onPin_;
  bool sideBySide_ = true;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  QGridLayout* grid_ = nullptr;
  QList<QWidget*> cells_;
  QPushButton* levels_[5] = {};
  QLabel* levelErrors_[5] = {};
  QLineEdit* extras_[3] = {};
  QWidget* pinBox_ = nullptr;
  QLabel* pinIcon_ = nullptr;
  QLabel* pinText_ = nullptr;
  QLabel* pinState_ = nullptr;
  QPushButton* pinButton_ = nullptr;

 public:
  ~StructuredAddressFields() override { *alive_ = false; }
};
