#pragma once
// Desktop forms of facilities that a browser build would share between tabs.

#include "core/async.h"

#include <QString>

#include <functional>
#include <utility>

namespace web_platform_stub {

// The cross-tab lock taken around a token refresh. A desktop program has no other tabs,
// so the action runs at once and its task is handed back as it is.
template <class Action>
auto withCrossTabLock(const QString& name, Action&& action) -> decltype(std::forward<Action>(action)()) {
  (void)name;
  return std::forward<Action>(action)();
}

// The same for a type-erased action.
Task<void> withCrossTabLock(const QString& name, const std::function<Task<void>()>& action);

}  // namespace web_platform_stub
