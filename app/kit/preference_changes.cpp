#include "kit/preference_changes.h"

namespace components {

PreferenceChanges& preferenceChanges() {
  static PreferenceChanges* changes = new PreferenceChanges();  // lives for the whole run
  return *changes;
}

}  // namespace components
