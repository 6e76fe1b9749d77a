#pragma once
// Which setting help the schema form shows under a field.

#include "core/contract_guide.h"

#include <QString>

#include <optional>

namespace forms {

// The help of the field `key` at the dotted `path` of its form, from the loaded
// guide. A field named `enabled` has help only as the switch of the automatic offer
// settings (a path ending in "automaticOfferSettings.enabled"); any other key gets the
// guide's entry of that key, at any depth of any form.
std::optional<SettingHelp> settingHelpFor(const QString& key, const QString& path);

}  // namespace forms
