/*
 * Looks up a setting's help by its key; the path only serves to hold back help from `enabled`
 * fields outside the automatic offer settings.
 */
#include "kit/forms/forms_help.h"

#include "core/contracts.h"

namespace forms {

std::optional<SettingHelp> settingHelpFor(const QString& key, const QString& path) {
  if (key == QLatin1String("enabled") && !path.endsWith(QLatin1String("automaticOfferSettings.enabled"))) {
    return std::nullopt;
  }
  if (const SettingHelp* help = Contracts::guide().find(key)) return *help;
  return std::nullopt;
}

}  // namespace forms
