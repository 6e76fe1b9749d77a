/*
 * Runs a letter switch whose value is stored elsewhere. toggle() records the wanted state as
 * pending, shows it and sends it; once the request settles, the pending state is dropped and
 * sync() shows stored() again.
 */
#include "features/dispatch/dispatch_switch.h"

#include "core/workspace.h"
#include "features/dispatch/automatic_toggle.h"
#include "features/map/map_letter_button.h"
#include "kit/plain_text.h"

#include <QHBoxLayout>
#include <QPointer>

DispatchSwitch::DispatchSwitch(Workspace& workspace, const QString& letter, const QString& objectName, QWidget* parent)
    : QWidget(parent), workspace_(workspace) {
  button_ = new MapLetterButton(
      letter, QString(), [this] { toggle(); }, this);
  button_->setObjectName(objectName);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(button_);
  // The constructor does not call sync() itself: look() and stored() are pure virtual here and
  // need the derived object.
  connect(&workspace_, &Workspace::changed, this, [this] { sync(); });
}

bool DispatchSwitch::enabled() const { return pending_ ? *pending_ : stored(); }

void DispatchSwitch::sync() {
  const bool on = enabled();
  const Look shown = look(on);
  if (shown.shown) setVisible(*shown.shown);
  button_->setActive(on);
  button_->setWarning(shown.warning);
  button_->setToolTip(components::plainToolTip(shown.tooltip));
  button_->setAccessibleName(shown.tooltip);
  button_->setEnabled(!busy_);
}

void DispatchSwitch::toggle() {
  if (busy_) return;
  const bool target = !enabled();
  busy_ = true;
  pending_ = target;
  sync();
  Task<void> sent;
  try {
    sent = send(target);
  } catch (...) {
    // An exception thrown while sending becomes a failed task, so it takes the same path that
    // explains the failure and clears busy_.
    sent = Task<void>::failed(std::current_exception());
  }
  QPointer<DispatchSwitch> self(this);
  sent.then(nullptr, [self, target](const Task<void>& t) {
    if (!self) return;
    auto done = [self] {
      if (!self) return;
      self->busy_ = false;
      self->pending_.reset();
      self->sync();
    };
    if (t.isOk()) {
      done();
      return;
    }
    // The switch stays busy and keeps the pending state until the explanation has finished.
    automatic_toggle::explainFailure(self, self->failureTitle(target), t.error()).then(self, [done](const Task<void>&) {
      done();
    });
  });
}
