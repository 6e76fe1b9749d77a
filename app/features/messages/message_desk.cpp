/*
 * Stores the desk's state and announces changes through changed(); after dispose() the setters
 * still store but no longer signal.
 */
#include "features/messages/message_desk.h"

MessageDesk::MessageDesk(QObject* parent) : QObject(parent) {}

MessageDesk::~MessageDesk() = default;

void MessageDesk::notify() {
  if (!disposed_) emit changed();
}

void MessageDesk::setMode(int mode) {
  if (mode == mode_) return;
  mode_ = mode;
  notify();
}

void MessageDesk::select(std::optional<boost::json::object> thread, std::optional<int> kind) {
  selected_ = std::move(thread);
  // Without a kind the earlier one stays, so select(std::nullopt) clears just the thread.
  if (kind) selectedKind_ = *kind;
  notify();
}

void MessageDesk::search(const QString& text) {
  query_ = text;
  notify();
}

void MessageDesk::dispose() { disposed_ = true; }
