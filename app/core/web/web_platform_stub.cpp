/*
 * Runs a type-erased action directly, taking no lock.
 */
#include "core/web/web_platform_stub.h"

namespace web_platform_stub {

Task<void> withCrossTabLock(const QString& name, const std::function<Task<void>()>& action) {
  (void)name;
  // Calling an empty std::function would throw std::bad_function_call.
  if (!action) return resolvedTask();
  return action();
}

}  // namespace web_platform_stub
