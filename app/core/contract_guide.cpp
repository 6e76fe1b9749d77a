/*
 * Turns the help table of the schema document into a list of key and text pairs, and finds a
 * setting by scanning that list from the front.
 */
#include "core/contract_guide.h"

#include "core/data.h"

SettingHelp SettingHelp::from(const boost::json::object& entry) {
  SettingHelp help;
  help.what = data::textOf(data::member(entry, "what"));
  help.increase = data::textOf(data::member(entry, "increase"));
  help.decrease = data::textOf(data::member(entry, "decrease"));
  help.unit = data::textOf(data::member(entry, "unit"));
  return help;
}

SetupGuide SetupGuide::fromContracts(const boost::json::object& document) {
  SetupGuide guide;
  const boost::json::object table = data::obj(data::member(data::obj(data::member(document, "guide")), "CENTER_SETTING_HELP"));
  guide.entries_.reserve(table.size());
  for (const auto& entry : table) {
    const QString key = QString::fromUtf8(entry.key().data(), static_cast<qsizetype>(entry.key().size()));
    const boost::json::value& v = entry.value();
    guide.entries_.emplace_back(key, SettingHelp::from(v.is_object() ? v.get_object() : boost::json::object()));
  }
  return guide;
}

// The pointer leads into entries_, so it holds only as long as this guide lives and is not
// assigned anew; copy the help to keep it longer.
const SettingHelp* SetupGuide::find(const QString& key) const {
  for (const auto& [k, help] : entries_) {
    if (k == key) return &help;
  }
  return nullptr;
}
