#pragma once
// The help texts of the centre's settings, read from the `guide` member of the
// input-schema document (table CENTER_SETTING_HELP). The edit forms show a setting's
// help under its field.

#include <QString>

#include <boost/json.hpp>

#include <utility>
#include <vector>

// The help of one setting. Every text is present; a missing one is empty.
struct SettingHelp {
  QString what;      // what the setting does
  QString increase;  // what happens when the value is raised
  QString decrease;  // what happens when the value is lowered
  QString unit;      // the unit of the value, shown as the field's suffix

  // Reads one CENTER_SETTING_HELP entry; its `title` is read and not kept.
  static SettingHelp from(const boost::json::object& entry);

  friend bool operator==(const SettingHelp&, const SettingHelp&) = default;
};

// The setting help of the centre's settings, in the order of CENTER_SETTING_HELP.
class SetupGuide {
 public:
  SetupGuide() = default;

  // Builds the guide of the document's guide.CENTER_SETTING_HELP table; an entry that
  // is not an object gives a help with four empty texts.
  static SetupGuide fromContracts(const boost::json::object& document);

  // The help of a setting key, or nullptr.
  const SettingHelp* find(const QString& key) const;
  const std::vector<std::pair<QString, SettingHelp>>& entries() const { return entries_; }
  bool isEmpty() const { return entries_.empty(); }

 private:
  std::vector<std::pair<QString, SettingHelp>> entries_;
};
