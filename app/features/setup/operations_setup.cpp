#include "features/setup/operations_setup.h"

#include "core/api.h"
#include "core/workspace.h"
#include "kit/components.h"

#include <QPointer>

namespace operations_setup {

Task<void> configureServiceArea(QWidget* context, Workspace& workspace) {
  Promise<void> done;
  QPointer<QWidget> guard(context);
  QString path;
  try {
    path = api::path(QStringLiteral("centers"), workspace.centerId(), QStringLiteral("operations-setup"));
  } catch (const ApiException& e) {
    components::notice(context, e.message(), true);
    done.resolve();
    return done.task();
  }
  workspace.api()
      .request(path)
      .then(context, [done, guard](const Task<boost::json::value>& t) mutable {
        if (t.isFailed() && guard) components::notice(guard, api::friendlyError(t.error()), true);
        done.resolve();
      });
  return done.task();
}

}  // namespace operations_setup
