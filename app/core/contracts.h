#pragma once
// The input schemas of the service's change operations, loaded once per run from the
// application's asset "assets/contracts.json", with the one constant, the guide of
// help tables and the code tables of the sales and statement views.
//
// Member order is the field order of the forms, so the document is kept as a
// Boost.JSON object (which keeps the order in which members were written) and every
// reader hands out copies in that order. The schema language and its interpreter are
// in core/schema.h (namespace contracts), included here for the forms.
//
// Everything runs on the UI thread.

#include "core/async.h"
#include "core/contract_guide.h"
#include "core/schema.h"

#include <QString>

#include <boost/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string_view>

// A load that could not read or decode the asset.
class ContractsLoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Contracts {
 public:
  // The centre's default delivery fee per package when the asset has none (85,00 lira).
  static constexpr std::int64_t kDefaultDeliveryFeeKurus = 8500;

  // Reads and decodes the asset (see assetPath) and makes it the document. Fails with
  // ContractsLoadError when the file is missing or is not JSON; a JSON value that is
  // not an object becomes an empty document. Drops the cached guide.
  static Task<void> load();
  // The same for a given file (tests, tools).
  static void loadFile(const QString& path);
  // Decodes a text as the document (throws ContractsLoadError when it is not JSON).
  static void loadText(std::string_view text);
  // Replaces the document (a value that is not an object becomes empty).
  static void setDocument(const boost::json::value& document);

  // Where load() reads the asset: the program's embedded "contracts.json" (core/assets.h).
  static QString assetPath();

  // A copy of the whole document (empty before a load).
  static boost::json::object document();
  // A new copy of the named member when it is an object, else a new empty object.
  static boost::json::object schema(std::string_view name);
  static boost::json::object schema(const QString& name);
  static boost::json::object schema(const char* name) { return schema(std::string_view(name)); }
  // The named member itself (null when missing), without a copy: for readers that look
  // into the guide or the tables often. Valid until the next load.
  static const boost::json::value& member(std::string_view name);
  // constants.DEFAULT_RESTAURANT_DELIVERY_FEE_KURUS read as an integer, or 8500.
  static std::int64_t constant();
  // The setting help of the document, built on the first call after a load.
  static const SetupGuide& guide();

 private:
  Contracts() = delete;
};
