/*
 * Offers one button that switches a restaurant between active and suspended and another that
 * removes it. Either click goes through run, which asks for confirmation, sends the request and
 * reports the outcome to the host through its callbacks. The optional running action is the shared
 * lock: while it is set both buttons are disabled and further runs are ignored. Changes to the
 * record, the running action or the error become visible only through sync, so it must follow each
 * of them.
 */
#include "features/restaurants/restaurant_lifecycle_actions.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/restaurants/restaurant_detail_rules.h"
#include "kit/busy_label.h"
#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using data::member;
using theme::TextStyle;

RestaurantLifecycleActions::RestaurantLifecycleActions(Workspace& workspace, boost::json::object record,
                                                       std::function<void()> refreshAll, std::function<void()> close,
                                                       QWidget* parent)
    : QWidget(parent),
      workspace_(workspace),
      record_(std::move(record)),
      refreshAll_(std::move(refreshAll)),
      close_(std::move(close)) {
  setObjectName(QStringLiteral("restaurant-lifecycle"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  errorView_ = components::makeLabel(QString(), TextStyle::small, this, theme::color(theme::danger));
  errorView_->setObjectName(QStringLiteral("restaurant-lifecycle-error"));
  errorView_->setWordWrap(true);
  column->addWidget(errorView_);
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  // The button itself has no text; the BusyLabel laid inside it is the caption. Captions are
  // therefore set through label()->setText, not on the button.
  auto busyButton = [this](const QString& variant, components::BusyLabel** label, QColor ink) {
    auto* button = components::makeButton(QString(), variant, this);
    *label = new components::BusyLabel(QString(), false, ink, 18, button);
    auto* inner = new QHBoxLayout(button);
    inner->setContentsMargins(8, 0, 8, 0);
    inner->addWidget(*label, 0, Qt::AlignCenter);
    return button;
  };
  toggle_ = busyButton(QStringLiteral("outlined"), &toggleLabel_, theme::color(theme::ink));
  connect(toggle_, &QPushButton::clicked, this, [this] {
    // The action is worked out at click time from the current record. A missing status counts as
    // ACTIVE and so leads to "suspend".
    run(restaurant_detail::toggleAction(data::textOf(member(record_, "status"), QStringLiteral("ACTIVE"))));
  });
  row->addWidget(toggle_, 1);
  remove_ = busyButton(QStringLiteral("danger"), &removeLabel_, theme::color(theme::white));
  remove_->setObjectName(QStringLiteral("restaurant-remove"));
  removeLabel_->label()->setText(QStringLiteral("Restoranı Sil"));
  connect(remove_, &QPushButton::clicked, this, [this] { run(QStringLiteral("remove")); });
  row->addWidget(remove_, 1);
  column->addLayout(row);
  sync();
}

void RestaurantLifecycleActions::setRecord(boost::json::object record) {
  record_ = std::move(record);
  sync();
}

void RestaurantLifecycleActions::sync() {
  const QString status = data::textOf(member(record_, "status"), QStringLiteral("ACTIVE"));
  // The whole widget hides, error line included, when the user may not manage staff or the
  // restaurant is archived.
  setVisible(workspace_.api().canManageStaff() && status != QStringLiteral("ARCHIVED"));
  const QString toggle = restaurant_detail::toggleAction(status);
  // The object name follows the action, so it is "restaurant-activate" for a suspended restaurant
  // and "restaurant-suspend" otherwise.
  toggle_->setObjectName(QStringLiteral("restaurant-") + toggle);
  toggleLabel_->label()->setText(restaurant_detail::lifecycleEntry(toggle).title);
  // An empty optional equals no string, so neither label is busy when nothing runs.
  toggleLabel_->setBusy(running_ == toggle);
  removeLabel_->setBusy(running_ == QStringLiteral("remove"));
  toggle_->setEnabled(!running_);
  remove_->setEnabled(!running_);
  errorView_->setText(error_.value_or(QString()));
  errorView_->setVisible(error_.has_value());
}

void RestaurantLifecycleActions::run(const QString& action) {
  if (running_) return;
  const auto entry = restaurant_detail::lifecycleEntry(action);
  // The view can be destroyed while the dialog or the request is pending, so both callbacks test
  // this pointer before touching members.
  QPointer<RestaurantLifecycleActions> self(this);
  components::confirm(this, entry.title, entry.message, entry.confirm, entry.danger)
      .then(this, [self, action, entry](const Task<bool>& answer) {
        // The lock is tested again because it is not held while the dialog is open, and another
        // run may have started by the time the answer arrives.
        if (!self || !answer.isOk() || !answer.get() || self->running_) return;
        self->running_ = action;
        self->error_.reset();
        self->sync();
        boost::json::object body{{"reason", entry.reason.toStdString()}};
        Task<boost::json::value> task;
        // A throw while the request is being made becomes a failed task. It then reaches the
        // handler below, which releases the lock; otherwise both buttons would stay disabled.
        try {
          // Suspending id 42 posts to a path ending in "/restaurants/42/suspend"; the id is
          // encoded as one segment.
          task = self->workspace_.api().mutate(QStringLiteral("/center/accounts/restaurants/") +
                                                   api::segment(data::textOf(member(self->record_, "id"))) +
                                                   QLatin1Char('/') + action,
                                               body);
        } catch (...) {
          task = Task<boost::json::value>::failed(std::current_exception());
        }
        task.then(self, [self, action](const Task<boost::json::value>& t) {
          if (!self) return;
          // Released before the outcome is examined, so the buttons work again after a failure
          // too.
          self->running_.reset();
          if (t.isOk()) {
            self->workspace_.refresh();
            self->sync();
            // The host callbacks come last, and no member is used after they return. A removal
            // closes the detail, while the other actions reload it.
            if (action == QStringLiteral("remove")) {
              if (self->close_) self->close_();
            } else if (self->refreshAll_) {
              self->refreshAll_();
            }
            return;
          }
          // The message stays through setRecord and is cleared only when a later action is
          // confirmed.
          self->error_ = api::friendlyError(t.error());
          self->sync();
        });
      });
}
