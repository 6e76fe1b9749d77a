#pragma once
// Names of the districts and neighbourhoods of H3 cells (resolution 10), asked from the
// service in batches and remembered for the life of the workspace.

#include "core/async.h"

#include <boost/json.hpp>

#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>

#include <optional>

class Api;

class CellAreas : public QObject {
  Q_OBJECT
 public:
  static constexpr int kBatchSize = 300;

  explicit CellAreas(Api& api, QObject* parent = nullptr);

  // Asks for the unknown cells; completes when every batch was answered or failed.
  Task<void> load(const QStringList& cells);
  // "District, Neighbourhood" of a known cell, else "".
  QString label(const QString& cell) const;
  // The courier's current cell: `currentLocation`.`h3R10` as trimmed text.
  static QString cellOf(const boost::json::value& courier);
  static QString cellOf(const boost::json::object& courier);
  bool isKnown(const QString& cell) const { return areas_.contains(cell); }
  void dispose();

 signals:
  void changed();

 private:
  void sendBatch(std::shared_ptr<struct CellLoad> load);

  Api& api_;
  QHash<QString, std::optional<boost::json::object>> areas_;
  QSet<QString> pending_;
  bool disposed_ = false;
};
