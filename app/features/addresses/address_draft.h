#pragma once
// The one editable structured address: five catalogue levels (province, district,
// neighbourhood, street, building number), free parts, and a map pin with the facts that
// decide whether the pin can be trusted. The draft never writes to the service; its only
// request is the catalogue lookup of options(). Asynchronous pickers read revision()
// before they wait and apply their result only when it has not moved.

#include "core/async.h"

#include <QObject>
#include <QString>

#include <boost/json.hpp>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <utility>

class Api;

namespace address_draft {

struct AddressLevel {
  const char* code;
  const char* key;
  QString label;
};
// PROVINCE, DISTRICT, NEIGHBORHOOD, STREET, BUILDING_NUMBER in this order.
const std::array<AddressLevel, 5>& addressLevels();
// A text as one full query component (every reserved character escaped).
QString queryComponent(const QString& value);

}  // namespace address_draft

class AddressDraft : public QObject {
  Q_OBJECT
 public:
  using Request = std::function<Task<boost::json::value>(const QString& path)>;
  explicit AddressDraft(Api& api, QObject* parent = nullptr);
  explicit AddressDraft(Request request, QObject* parent = nullptr);

  void load(const boost::json::value& address);
  QString value(const QString& key) const;
  void update(const QString& key, const QString& text);
  bool canSelect(int index) const;
  // The request text of a level's options for the levels chosen above it.
  QString optionsPath(int index) const;
  Task<boost::json::array> options(int index, bool refresh = false);
  void choose(int index, const boost::json::object& option);
  void placePin(const boost::json::value& point);
  void fillFromPin(const boost::json::value& components);

  bool complete() const;
  bool pinRequired() const;
  std::optional<std::pair<boost::json::object, double>> mapStart() const;
  QString fullText() const;
  boost::json::object components() const;
  boost::json::object pickupAddress(const boost::json::object& saved) const;
  void dispose();

  const std::optional<boost::json::object>& point() const { return point_; }
  int revision() const { return revision_; }
  bool edited() const { return edited_; }
  bool manualPin() const { return manualPin_; }
  bool buildingPoint() const { return buildingPoint_; }
  bool savedPointInUse() const { return savedPointInUse_; }
  bool disposed() const { return disposed_; }

 signals:
  void changed();

 private:
  void notify();
  Request request_;
  std::map<QString, QString> values_;
  std::map<QString, boost::json::array> optionCache_;
  std::optional<boost::json::object> point_;
  std::optional<boost::json::object> streetPoint_;
  std::map<int, boost::json::object> levelPoints_;
  std::optional<boost::json::object> savedPoint_;
  int revision_ = 0;
  bool edited_ = false;
  bool manualPin_ = false;
  bool buildingPoint_ = false;
  bool savedPointInUse_ = false;
  bool disposed_ = false;
};
