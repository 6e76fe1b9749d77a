/*
 * Runs the set-up of a centre as one chain of asynchronous steps: read the record, load the zones,
 * show the wizard and, after a save, refresh the workspace and the zones. The widget, its window
 * and the workspace may go away between steps, so they are held by guarded pointers and tested
 * again before use. Each way out resolves the same promise, so a caller waiting on the task is
 * released on failure and cancellation too.
 */
#include "features/setup/operations_setup.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/setup/setup_wizard.h"
#include "kit/modal.h"
#include "kit/notice_host.h"
#include "kit/theme.h"

#include <QDialog>
#include <QPointer>

namespace operations_setup {

namespace json = boost::json;

Task<void> configureServiceArea(QWidget* context, Workspace& workspace) {
  Promise<void> done;
  QPointer<QWidget> guard(context);
  // The set-up gate goes away once the set-up is completed; what follows the save is shown
  // over the window the flow started in.
  QPointer<QWidget> window(context ? context->window() : nullptr);
  QPointer<Workspace> ws(&workspace);
  auto fail = [guard, window](std::exception_ptr error) {
    QWidget* host = guard ? guard.data() : window.data();
    if (host) components::notice(host, api::friendlyError(error), true);
  };
  QString path;
  try {
    // Building the path can throw before there is a task to carry the error, so it is caught here
    // and shown like the later failures.
    path = api::path(QStringLiteral("centers"), workspace.centerId(), QStringLiteral("operations-setup"));
  } catch (const ApiException& e) {
    components::notice(context, e.message(), true);
    done.resolve();
    return done.task();
  }
  // Shared because one step fills the record and a later one reads it, after this function has
  // returned.
  auto setup = std::make_shared<json::object>();
  workspace.api()
      .request(path)
      .next(nullptr,
            [ws, setup](const Task<json::value>& t) -> Task<void> {
              *setup = api::recordOf(t.get());
              if (!ws) return resolvedTask();
              return ws->loadZones().next(nullptr, [](const Task<void>&) {});
            })
      .then(nullptr, [done, guard, window, ws, setup, fail](const Task<void>& t) mutable {
        if (t.isFailed()) {
          fail(t.error());
          done.resolve();
          return;
        }
        if (!guard || !ws) {
          done.resolve();
          return;
        }
        // Taken from the record read before the wizard opened, as the save may change the status.
        // A missing status also counts as a first set-up.
        const bool firstSetup = data::textOf(data::member(*setup, "status")) != QLatin1String("COMPLETED");
        auto* wizard = new OperationsSetupWizard(*ws, *setup, guard->window());
        QPointer<OperationsSetupWizard> shown(wizard);
        components::openModal(wizard).then(nullptr, [done, guard, window, ws, shown, firstSetup, fail](
                                                        const Task<int>& r) mutable {
          const bool saved = r.isOk() && r.get() == QDialog::Accepted;
          if (!saved || !guard || !ws) {
            done.resolve();
            return;
          }
          ws->refresh()
              .next(nullptr,
                    [ws](const Task<void>&) -> Task<void> {
                      if (!ws) return resolvedTask();
                      return ws->loadZones().next(nullptr, [](const Task<void>&) {});
                    })
              .then(nullptr, [done, guard, window, ws, firstSetup](const Task<void>&) mutable {
                QWidget* host = guard ? guard.data() : window.data();
                if (!host || !ws) {
                  done.resolve();
                  return;
                }
                if (firstSetup) {
                  // The hook is optional. When set, the task stays open until its offer has ended.
                  auto offer = setupSeams().offerSubzone ? setupSeams().offerSubzone(host, *ws) : resolvedTask();
                  offer.then(nullptr, [done](const Task<void>&) mutable { done.resolve(); });
                  return;
                }
                components::notice(host, QStringLiteral("Kurulum kaydedildi."));
                done.resolve();
              });
        });
      });
  return done.task();
}

}  // namespace operations_setup
