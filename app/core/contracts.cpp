/*
 * Holds one process-wide schema document and the guide derived from it. The loaders end in
 * setDocument, which swaps the document and drops the guide; the readers look members up in
 * whatever is current, so load first.
 */
#include "core/contracts.h"

#include "core/assets.h"
#include "core/data.h"

#include <QFile>

#include <optional>

namespace {

struct State {
  boost::json::object document;
  std::optional<SetupGuide> guide;
};

State& state() {
  static State s;
  return s;
}

}  // namespace

void Contracts::setDocument(const boost::json::value& document) {
  State& s = state();
  s.document = data::obj(document);
  // The guide was built from the old document. References handed out by guide() end here too.
  s.guide.reset();
}

void Contracts::loadText(std::string_view text) {
  boost::system::error_code ec;
  boost::json::value parsed = boost::json::parse(boost::json::string_view(text.data(), text.size()), ec);
  // Thrown before setDocument is reached, so a text that does not parse leaves the previous
  // document in place.
  if (ec) throw ContractsLoadError("Form tanımları okunamadı: " + ec.message());
  setDocument(parsed);
}

void Contracts::loadFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw ContractsLoadError("Form tanımları dosyası açılamadı: " + path.toStdString());
  }
  const QByteArray bytes = file.readAll();
  loadText(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

QString Contracts::assetPath() { return assets::path(QStringLiteral("contracts.json")); }

Task<void> Contracts::load() {
  try {
    loadFile(assetPath());
  } catch (...) {
    // A failure travels inside the task, so callers of load() meet it there and not as a throw
    // from the call.
    return Task<void>::failed(std::current_exception());
  }
  return resolvedTask();
}

boost::json::object Contracts::document() { return state().document; }

boost::json::object Contracts::schema(std::string_view name) {
  return data::obj(data::member(state().document, name));
}

boost::json::object Contracts::schema(const QString& name) {
  const QByteArray utf8 = name.toUtf8();
  return schema(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

const boost::json::value& Contracts::member(std::string_view name) { return data::member(state().document, name); }

std::int64_t Contracts::constant() {
  const boost::json::value& constants = data::member(state().document, "constants");
  // The default also stands in for a member that does not read as a whole number.
  return data::integer(data::member(constants, "DEFAULT_RESTAURANT_DELIVERY_FEE_KURUS"), kDefaultDeliveryFeeKurus);
}

const SetupGuide& Contracts::guide() {
  State& s = state();
  if (!s.guide) s.guide = SetupGuide::fromContracts(s.document);
  return *s.guide;
}
