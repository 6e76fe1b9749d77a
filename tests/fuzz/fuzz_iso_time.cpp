// Date-time texts of any shape from service records: the order rules' reader must give
// an instant or none, never crash, and agree with Qt's reader on the service's own form.

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <cstdint>

#include <boost/json.hpp>

#include "domain/order_sheet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const auto ms = order_sheet::timeOf(boost::json::value(boost::json::string(text)));
  // Every instant read back in the service's form gives the same instant.
  if (ms && *ms > -62'135'596'800'000 && *ms < 253'402'300'799'000) {
    const QString again = QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC).toString(Qt::ISODateWithMs);
    const auto round = order_sheet::timeOf(boost::json::value(again.toStdString()));
    if (!round || *round != *ms) __builtin_trap();
  }
  return 0;
}
