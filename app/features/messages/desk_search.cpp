/*
 * Passes typed text to the desk's search() and starts out with the query the desk already holds.
 */
#include "features/messages/desk_search.h"

#include "features/messages/message_desk.h"
#include "kit/search_field.h"

#include <QPointer>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

DeskSearch::DeskSearch(MessageDesk& desk, QWidget* parent) : QWidget(parent) {
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(12, 10, 12, 10);
  QPointer<MessageDesk> guard(&desk);
  field_ = new components::SearchField(
      QStringLiteral("Konuşma ara"),
      [guard](const QString& text) {
        if (guard) guard->search(text);
      },
      false, this);
  field_->setObjectName(QStringLiteral("desk-search"));
  {
    // Keeps field_ from emitting signals while it is filled with text the desk already has.
    const QSignalBlocker block(field_);
    field_->setText(desk.query());
  }
  v->addWidget(field_);
}
