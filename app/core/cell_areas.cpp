/*
 * Turns cell ids into area labels by asking the API for the ids not stored yet, one batch after
 * another. load() filters the ids and marks them pending; sendBatch() is called again from each
 * reply until the list is used up, then clears the marks and settles the task. label() never sends
 * a request, so it needs an earlier load().
 */
#include "core/cell_areas.h"

#include "core/api.h"
#include "core/data.h"

#include <QUrl>

#include <algorithm>

struct CellLoad {
  QStringList cells;
  int next = 0;
  bool stored = false;
  Promise<void> done;
};

CellAreas::CellAreas(Api& api, QObject* parent) : QObject(parent), api_(api) {}

Task<void> CellAreas::load(const QStringList& cells) {
  QStringList wanted;
  QSet<QString> seen;
  for (const QString& cell : cells) {
    // The returned task covers just the cells this call sends; those pending under an earlier call
    // are left to that one.
    if (cell.isEmpty() || areas_.contains(cell) || pending_.contains(cell) || seen.contains(cell)) continue;
    seen.insert(cell);
    wanted.append(cell);
  }
  std::sort(wanted.begin(), wanted.end());
  if (wanted.isEmpty()) return resolvedTask();
  for (const QString& cell : wanted) pending_.insert(cell);
  auto state = std::make_shared<CellLoad>();
  state->cells = wanted;
  sendBatch(state);
  return state->done.task();
}

void CellAreas::sendBatch(std::shared_ptr<CellLoad> state) {
  if (state->next >= state->cells.size()) {
    // The marks go before changed() is emitted, so a slot can call load() again for cells whose
    // batch failed.
    for (const QString& cell : state->cells) pending_.remove(cell);
    if (state->stored && !disposed_) emit changed();
    state->done.resolve();
    return;
  }
  const QStringList batch = state->cells.mid(state->next, kBatchSize);
  // With 700 cells, next goes 300, 600, 700 and the last batch holds 100.
  state->next += int(batch.size());
  QStringList encoded;
  for (const QString& cell : batch) encoded.append(QString::fromUtf8(QUrl::toPercentEncoding(cell)));
  api_.request(QStringLiteral("/maps/cell-areas?cells=") + encoded.join(QLatin1Char(',')))
      .then(this, [this, state, batch](const Task<boost::json::value>& reply) {
        try {
          const boost::json::value& value = reply.get();
          if (value.is_object() && data::textOf(data::member(value, "status")) == QLatin1String("AVAILABLE")) {
            const boost::json::object areas = data::obj(data::member(value, "areas"));
            for (const QString& cell : batch) {
              const auto* entry = areas.if_contains(cell.toStdString());
              if (entry && entry->is_object()) {
                areas_.insert(cell, entry->as_object());
              } else {
                // A cell the answer leaves out is stored without an area: it counts as known, so
                // it is not asked again, and its label is empty.
                areas_.insert(cell, std::nullopt);
              }
            }
            state->stored = true;
          }
        } catch (...) {
          // A failed batch leaves its cells unknown; a later load asks again.
        }
        // Reached after a failure too, so one bad batch neither stops the rest nor leaves the task
        // unsettled.
        sendBatch(state);
      });
}

QString CellAreas::label(const QString& cell) const {
  if (cell.isEmpty()) return {};
  const auto it = areas_.constFind(cell);
  if (it == areas_.constEnd() || !it.value()) return {};
  return data::areaLabel(boost::json::value(*it.value()));
}

QString CellAreas::cellOf(const boost::json::value& courier) {
  const auto* record = courier.if_object();
  return record ? cellOf(*record) : QString();
}

QString CellAreas::cellOf(const boost::json::object& courier) {
  return data::textOf(data::member(data::member(courier, "currentLocation"), "h3R10")).trimmed();
}

void CellAreas::dispose() {
  disposed_ = true;
  disconnect(this, &CellAreas::changed, nullptr, nullptr);
}
