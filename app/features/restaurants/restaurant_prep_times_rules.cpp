/*
 * Turns the JSON view of a restaurant's preparation times into rows and texts, and turns edits
 * back into JSON for the service. Reading runs from the view through prepTimeCategoryGroups and
 * prepTimeProductRow to the format functions. Editing runs from a target through prepTimeEditPlan,
 * parsePrepTimeForm and then prepTimeSaveParts or prepTimeResetParts, whose result
 * prepTimesPatchBody wraps for sending. The functions keep no results between calls, but the
 * plan's hadLoadFactor and baseRequired belong with the parse of the same form. List entries of
 * the wrong JSON type are skipped rather than reported.
 */
#include "features/restaurants/restaurant_prep_times_rules.h"

#include "core/api.h"
#include "core/data.h"
#include "domain/learned_value_texts.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>
#include <cmath>

namespace restaurant_prep_times {

namespace {

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. The formatters test isfinite first,
// because llround has no defined result for NaN or infinity.
std::int64_t roundAway(double v) { return static_cast<std::int64_t>(std::llround(v)); }

// Null is turned into an empty id here, so the result does not depend on how textOf renders null.
QString idOf(const json::value& v) {
  if (v.is_null()) return {};
  return data::textOf(v);
}

// The form with milliseconds is tried first, then plain ISO. Blank or unreadable text gives none,
// which newerPrepTimesView treats as "age unknown".
std::optional<QDateTime> instantOf(const json::value& v) {
  const QString text = data::textOf(v).trimmed();
  if (text.isEmpty()) return std::nullopt;
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  if (!t.isValid()) return std::nullopt;
  return t;
}

// Boost.JSON keeps three kinds of number, and a parsed 0 or 1 is an integer; testing is_double
// alone would miss a whole load factor.
bool isNumber(const json::value& v) { return v.is_double() || v.is_int64() || v.is_uint64(); }

// Copies the object entries in their order. Anything but an array gives an empty list, so callers
// can loop without checking.
std::vector<json::object> objectsOf(const json::value& list) {
  std::vector<json::object> out;
  if (!list.is_array()) return out;
  for (const auto& v : list.get_array())
    if (v.is_object()) out.push_back(v.get_object());
  return out;
}

// At most five digits keeps the later toInt within range (99999 at most) and refuses signs, points
// and inner spaces. Callers trim first and handle empty text themselves.
bool wholeNumberText(const QString& t) {
  static const QRegularExpression re(QStringLiteral("^[0-9]{1,5}$"));
  return re.match(t).hasMatch();
}

// The limit is given in minutes although the checks compare seconds: 14400 s is reported as 240
// and 3600 s as 60.
QString limitText(const QString& label, int limit) {
  return label + QStringLiteral(" en çok ") + QString::number(limit) + QStringLiteral(" dk olabilir.");
}

// The byte array has to stay alive until json::string has copied from the view, hence the named
// local.
json::string js(const QString& s) {
  const QByteArray b = s.toUtf8();
  return json::string(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
}

}  // namespace

PrepTimeEditTarget PrepTimeEditTarget::product(const json::object& product) {
  return PrepTimeEditTarget{PrepTimeTargetKind::product, {product}, std::nullopt};
}

// Keeps the category beside its products, since prepTimeEditPlan takes the title and the starting
// form from it.
PrepTimeEditTarget PrepTimeEditTarget::categoryAll(const json::object& category) {
  return PrepTimeEditTarget{PrepTimeTargetKind::categoryAll, objectsOf(data::member(category, "products")), category};
}

QString restaurantPrepTimesPath(const QString& restaurantId) {
  return QStringLiteral("/restaurants/") + api::segment(restaurantId) + QStringLiteral("/prep-times");
}

// Empty or non-array lists are left out of the body, but expectedUpdatedAt is written every time.
// Empty parts therefore give a body with that one key.
json::object prepTimesPatchBody(const json::object& parts, const QString& updatedAt) {
  json::object body;
  const auto& products = data::member(parts, "products");
  if (products.is_array() && !products.get_array().empty()) body["products"] = products;
  const auto& categories = data::member(parts, "categories");
  if (categories.is_array() && !categories.get_array().empty()) body["categories"] = categories;
  body["expectedUpdatedAt"] = js(updatedAt);
  return body;
}

// An exception_ptr can only be examined by rethrowing it, and rethrowing a null one is undefined,
// so null is answered first. Other exception types count as no conflict.
bool isPrepTimesVersionConflict(std::exception_ptr error) {
  if (!error) return false;
  try {
    std::rethrow_exception(error);
  } catch (const ApiException& e) {
    return e.code() == QLatin1String("RESTAURANT_PREP_TIMES_VERSION_CONFLICT");
  } catch (...) {
    return false;
  }
}

// Compares instants, not texts: a current view at 10:00Z stays against a reply at 12:59+03:00,
// which is 09:59Z. An equal time also keeps the current view.
std::optional<json::object> newerPrepTimesView(const QString& restaurantId, const std::optional<json::object>& current,
                                               const std::optional<json::object>& reply) {
  auto usable = [&](const std::optional<json::object>& v) {
    return v && data::sameId(idOf(data::member(*v, "restaurantId")), restaurantId);
  };
  const bool cur = usable(current);
  const bool rep = usable(reply);
  // With no usable current view, the reply is taken without looking at its updatedAt.
  if (!cur) return rep ? reply : std::nullopt;
  if (!rep) return current;
  const auto replyAt = instantOf(data::member(*reply, "updatedAt"));
  // The reply's time is tested before the current one, so the current view stays when neither can
  // be read. Only a reply with a readable time may replace a current view without one.
  if (!replyAt) return current;
  const auto currentAt = instantOf(data::member(*current, "updatedAt"));
  if (!currentAt) return reply;
  return *replyAt > *currentAt ? reply : current;
}

// The sign is dropped after rounding, so -90 and 90 give the same text; a non-finite value shows a
// dash.
QString formatPrepDuration(double seconds) {
  if (!std::isfinite(seconds)) return QStringLiteral("—");
  return h3_learned_values::h3DurationText(static_cast<double>(std::llabs(roundAway(seconds))));
}

// Negative extras count as zero, and anything that rounds to zero, such as 0.4, is written
// directly as "+0 sn".
QString formatPrepExtra(double seconds) {
  if (!std::isfinite(seconds)) return QStringLiteral("—");
  const std::int64_t s = roundAway(std::max(0.0, seconds));
  if (s == 0) return QStringLiteral("+0 sn");
  return QStringLiteral("+") + formatPrepDuration(static_cast<double>(s));
}

// Writes two or three decimals by way of whole thousandths. 0.25 becomes 250, padded "250", and
// loses one zero: "0,25". 0.125 keeps all three digits, and 1 gives "1,00".
QString _loadFactorDigits(double factor) {
  const std::int64_t thousandths = roundAway(factor * 1000.0);
  const std::int64_t whole = thousandths / 1000;
  const std::int64_t frac = std::llabs(thousandths % 1000);
  // The padding keeps leading zeros: 5 thousandths must read "005", not "5".
  QString digits = QStringLiteral("%1").arg(frac, 3, 10, QLatin1Char('0'));
  if (digits.endsWith(QLatin1Char('0'))) digits.chop(1);
  // Integer division turns -250 / 1000 into 0 and loses the sign, so it is added back here. For
  // -1250 the whole part is -1 and carries it already.
  QString sign = thousandths < 0 && whole == 0 ? QStringLiteral("-") : QString();
  return sign + QString::number(whole) + QLatin1Char(',') + digits;
}

QString formatLoadFactor(double factor) {
  if (!std::isfinite(factor)) return QStringLiteral("—");
  return QStringLiteral("×") + _loadFactorDigits(std::max(0.0, factor));
}

QString formatPrepEntry(const json::object& value) {
  QString text = formatPrepDuration(data::number(data::member(value, "baseSeconds"))) + QStringLiteral(" · ") +
                 formatPrepExtra(data::number(data::member(value, "extraSeconds")));
  const auto& lf = data::member(value, "loadFactor");
  // A null or missing load factor drops this part instead of showing a zero.
  if (isNumber(lf)) text += QStringLiteral(" · ") + formatLoadFactor(data::number(lf));
  return text;
}

std::optional<QString> formatPrepTimeChangedAt(const json::value& time) {
  const auto t = instantOf(time);
  if (!t) return std::nullopt;
  const QTimeZone zone("Europe/Istanbul");
  // Shown in Istanbul time whatever the computer's zone; a fixed +3 hours stands in when the zone
  // data is not available. 21:30Z reads 00:30 of the next day.
  const QDateTime local = zone.isValid() ? t->toTimeZone(zone) : t->toOffsetFromUtc(3 * 3600);
  return QLocale(QLocale::Turkish, QLocale::Turkey).toString(local, QStringLiteral("d MMM HH:mm"));
}

// Only the exact texts PRODUCT and CENTER are recognised; any other or missing source reads as
// category, and any other editor as restaurant.
QString prepTimeSourceTag(const json::object& entered) {
  const QString source = data::textOf(data::member(entered, "source"));
  const QString editor = data::textOf(data::member(entered, "editor"));
  return (source == QLatin1String("PRODUCT") ? QStringLiteral("Ürün") : QStringLiteral("Kategori")) +
         QStringLiteral(" · ") +
         (editor == QLatin1String("CENTER") ? QStringLiteral("Merkez") : QStringLiteral("Restoran"));
}

// Serves as the test for "is a value set": null or any other non-object means not set, while an
// empty object still counts as set.
std::optional<json::object> _map(const json::value& value) {
  if (!value.is_object()) return std::nullopt;
  return data::obj(value);
}

// Builds one display row. The optional texts stay unset when their source object is absent, so a
// row without "entered" has no base, extra or source text.
PrepTimeProductRow prepTimeProductRow(const json::object& product) {
  PrepTimeProductRow row;
  row.productId = idOf(data::member(product, "productId"));
  row.name = data::textOf(data::member(product, "name")).trimmed();
  if (row.name.isEmpty()) row.name = QStringLiteral("Ürün");
  const auto& active = data::member(product, "active");
  // Only an explicit false makes a product inactive; a missing or non-boolean field leaves it
  // active.
  row.active = !(active.is_bool() && !active.get_bool());
  const auto entered = _map(data::member(product, "entered"));
  row.usesRestaurantTime = !entered;
  if (entered) {
    row.centerEdited = data::textOf(data::member(*entered, "editor")) == QLatin1String("CENTER");
    row.baseText = formatPrepDuration(data::number(data::member(*entered, "baseSeconds")));
    row.extraText = formatPrepExtra(data::number(data::member(*entered, "extraSeconds")));
    row.sourceTag = prepTimeSourceTag(*entered);
  }
  if (const auto learned = _map(data::member(product, "learned"))) {
    QString text = formatPrepDuration(data::number(data::member(*learned, "baseSeconds")));
    const double learnedExtra = data::number(data::member(*learned, "extraSeconds"));
    // The learned extra is shown only when it says something new. Both sides are rounded first:
    // 30.4 against an entered 30 is left out, 30.6 becomes 31 and is shown.
    const bool differs =
        !entered || roundAway(learnedExtra) != roundAway(data::number(data::member(*entered, "extraSeconds")));
    if (differs) text += QStringLiteral(" · ") + formatPrepExtra(learnedExtra);
    row.learnedText = text;
    row.loadFactorText = formatLoadFactor(data::number(data::member(*learned, "loadFactor")));
    row.samplesText =
        QString::number(std::max<std::int64_t>(0, roundAway(data::number(data::member(*learned, "sampleCount")))));
  }
  row.changedAtText = formatPrepTimeChangedAt(data::member(product, "lastChangedAt"));
  return row;
}

// Groups keep the order of the view. The category text is stored untrimmed because it identifies
// the group; trimming is used only to decide whether it is blank.
std::vector<PrepTimeCategoryGroup> prepTimeCategoryGroups(const std::optional<json::object>& view) {
  std::vector<PrepTimeCategoryGroup> groups;
  if (!view) return groups;
  for (const auto& c : objectsOf(data::member(*view, "categories"))) {
    PrepTimeCategoryGroup g;
    g.category = idOf(data::member(c, "category"));
    g.named = !g.category.trimmed().isEmpty();
    g.label = g.named ? g.category : QStringLiteral("Kategorisiz");
    const auto products = objectsOf(data::member(c, "products"));
    g.productCount = static_cast<int>(products.size());
    if (const auto cv = _map(data::member(c, "centerValue"))) g.centerValueText = formatPrepEntry(*cv);
    for (const auto& p : products) g.products.push_back(prepTimeProductRow(p));
    groups.push_back(std::move(g));
  }
  return groups;
}

// Walks the view rather than the id set, so the result follows screen order and ids no longer in
// the view drop out. A product listed under two categories is returned once, from the first.
std::vector<json::object> selectedPrepTimeProducts(const std::optional<json::object>& view,
                                                   const QSet<QString>& selectedIds) {
  std::vector<json::object> out;
  if (!view) return out;
  QSet<QString> seen;
  for (const auto& c : objectsOf(data::member(*view, "categories"))) {
    for (const auto& p : objectsOf(data::member(c, "products"))) {
      const QString id = idOf(data::member(p, "productId"));
      if (selectedIds.contains(id) && !seen.contains(id)) {
        seen.insert(id);
        out.push_back(p);
      }
    }
  }
  return out;
}

// Applies one direction to the whole list instead of flipping each id, and returns a new set,
// leaving the given one unchanged.
QSet<QString> toggledSelection(const QSet<QString>& selectedIds, const QStringList& ids, bool add) {
  QSet<QString> out = selectedIds;
  for (const auto& id : ids) {
    if (add)
      out.insert(id);
    else
      out.remove(id);
  }
  return out;
}

QStringList categoryProductIds(const json::object& category) {
  QStringList ids;
  for (const auto& p : objectsOf(data::member(category, "products"))) ids << idOf(data::member(p, "productId"));
  return ids;
}

// Repeated ids are counted on both sides, so a product listed twice does not distort the result.
// Two of three selected gives some.
PrepSelection categorySelectionState(const json::object& category, const QSet<QString>& selectedIds) {
  const QStringList ids = categoryProductIds(category);
  int n = 0;
  for (const auto& id : ids)
    if (selectedIds.contains(id)) ++n;
  // Tested before the comparison with the size; otherwise an empty category, 0 of 0, would count
  // as fully selected.
  if (n == 0) return PrepSelection::none;
  return n == ids.size() ? PrepSelection::all : PrepSelection::some;
}

// Splits the base into minutes and seconds: 754 gives "12" and "34", while 720 gives "12" and
// leaves seconds empty. The load factor is written without "×", in the comma form that _decimal
// reads back.
PrepTimeFormText prepTimeFormFrom(const std::optional<json::object>& value) {
  PrepTimeFormText form;
  if (!value) return form;
  const std::int64_t base = std::max<std::int64_t>(0, roundAway(data::number(data::member(*value, "baseSeconds"))));
  form.minutes = QString::number(base / 60);
  if (base % 60 != 0) form.seconds = QString::number(base % 60);
  form.extraSeconds =
      QString::number(std::max<std::int64_t>(0, roundAway(data::number(data::member(*value, "extraSeconds")))));
  const auto& lf = data::member(*value, "loadFactor");
  if (isNumber(lf)) form.loadFactor = _loadFactorDigits(data::number(lf));
  return form;
}

// Decides how the edit form opens for each kind of target. canReset uses the same centerValue test
// as prepTimeResetParts, so the two must change together or a reset could be offered with nothing
// to clear.
PrepTimeEditPlan prepTimeEditPlan(const PrepTimeEditTarget& target) {
  PrepTimeEditPlan plan;
  const int n = static_cast<int>(target.products.size());
  auto anyLacksEntered = [&] {
    for (const auto& p : target.products)
      if (!_map(data::member(p, "entered"))) return true;
    return false;
  };
  auto anyCenter = [&] {
    for (const auto& p : target.products)
      if (_map(data::member(p, "centerValue"))) return true;
    return false;
  };
  const QString categoryName = target.category ? idOf(data::member(*target.category, "category")) : QString();
  const auto categoryCenter = target.category ? _map(data::member(*target.category, "centerValue")) : std::nullopt;
  switch (target.kind) {
    case PrepTimeTargetKind::product: {
      const json::object product = target.products.empty() ? json::object() : target.products.front();
      plan.title = data::textOf(data::member(product, "name")).trimmed();
      if (plan.title.isEmpty()) plan.title = QStringLiteral("Ürün");
      const auto center = _map(data::member(product, "centerValue"));
      const auto entered = _map(data::member(product, "entered"));
      // The center value wins as the starting text; the entered value is the fallback.
      plan.form = prepTimeFormFrom(center ? center : entered);
      // Only a load factor of the center value counts. Emptying one that was filled in from
      // "entered" adds no key to the parsed values.
      plan.hadLoadFactor = center && isNumber(data::member(*center, "loadFactor"));
      plan.baseRequired = !entered && !center;
      plan.canReset = center.has_value();
      break;
    }
    // The form stays blank, since the chosen products may hold different values. One product
    // without an entered time is enough to make the base required.
    case PrepTimeTargetKind::selection:
      plan.title = QString::number(n) + QStringLiteral(" ürün");
      plan.baseRequired = anyLacksEntered();
      plan.canReset = anyCenter();
      plan.multiple = true;
      break;
    // Concerns the category's own value alone, so the products do not affect what is required or
    // resettable.
    case PrepTimeTargetKind::categoryDefault:
      plan.title = categoryName + QStringLiteral(" · ") + prepTimeLabels::categoryDefault;
      plan.form = prepTimeFormFrom(categoryCenter);
      plan.hadLoadFactor = categoryCenter && isNumber(data::member(*categoryCenter, "loadFactor"));
      plan.baseRequired = !categoryCenter;
      plan.canReset = categoryCenter.has_value();
      break;
    // Starts from the category's center value, but the result is saved per product, so the
    // requirements come from the products.
    case PrepTimeTargetKind::categoryAll:
      plan.title = categoryName + QStringLiteral(" · ") + QString::number(n) + QStringLiteral(" ürün");
      plan.form = prepTimeFormFrom(categoryCenter);
      plan.baseRequired = anyLacksEntered();
      plan.canReset = anyCenter();
      plan.multiple = true;
      break;
  }
  return plan;
}

// Drops "×", "x" and spaces wherever they stand, then turns the first comma into a point: "× 0,25"
// gives 0.25. A second separator, as in "1.000,5", fails the pattern.
std::optional<double> _decimal(const QString& text) {
  QString t;
  for (const QChar c : text) {
    if (c == QChar(0x00D7) || c == QLatin1Char('x') || c == QLatin1Char('X') || c.isSpace()) continue;
    t += c;
  }
  const int comma = t.indexOf(QLatin1Char(','));
  if (comma >= 0) t[comma] = QLatin1Char('.');
  // The pattern has two optional halves and would match empty text, so that case has to be refused
  // before it.
  if (t.isEmpty() || t == QLatin1String(".")) return std::nullopt;
  static const QRegularExpression re(QStringLiteral("^[0-9]*(\\.[0-9]+)?$"));
  if (!re.match(t).hasMatch()) return std::nullopt;
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Checks the fields in order and returns at the first error. A blank field adds no key, which
// keeps "not typed" apart from a typed zero.
PrepTimeFormResult parsePrepTimeForm(const PrepTimeFormText& text, bool hadLoadFactor, bool baseRequired) {
  const QString minutes = text.minutes.trimmed();
  const QString seconds = text.seconds.trimmed();
  const QString extra = text.extraSeconds.trimmed();
  const QString load = text.loadFactor.trimmed();
  const QString invalid = QStringLiteral("Geçerli bir süre girin.");
  json::object values;
  if (!minutes.isEmpty() || !seconds.isEmpty()) {
    if ((!minutes.isEmpty() && !wholeNumberText(minutes)) || (!seconds.isEmpty() && !wholeNumberText(seconds)))
      return {std::nullopt, invalid};
    const int m = minutes.isEmpty() ? 0 : minutes.toInt();
    const int s = seconds.isEmpty() ? 0 : seconds.toInt();
    if (s > 59) return {std::nullopt, QStringLiteral("Saniye 0–59 arasında olmalı.")};
    const std::int64_t total = static_cast<std::int64_t>(m) * 60 + s;
    // The limit is inclusive: 240 minutes and 0 seconds is 14400 and passes, one second more is
    // refused.
    if (total > 14400) return {std::nullopt, limitText(prepTimeLabels::base, 240)};
    values["baseSeconds"] = total;
  } else if (baseRequired) {
    return {std::nullopt, prepTimeLabels::base + QStringLiteral(" girin.")};
  }
  if (!extra.isEmpty()) {
    if (!wholeNumberText(extra)) return {std::nullopt, invalid};
    const int e = extra.toInt();
    if (e > 3600) return {std::nullopt, limitText(prepTimeLabels::extra, 60)};
    values["extraSeconds"] = e;
  }
  if (!load.isEmpty()) {
    const auto v = _decimal(load);
    // Both ends are allowed, and the test comes before the rounding, so 0,5004 is refused although
    // it would round to 0.5.
    if (!v || *v < 0 || *v > 0.5)
      return {std::nullopt, prepTimeLabels::loadFactor + QStringLiteral(" 0 ile ") +
                                QStringLiteral("0.5").replace(QLatin1Char('.'), QLatin1Char(',')) +
                                QStringLiteral(" arasında olmalı.")};
    // Kept to three decimals, the precision _loadFactorDigits shows: 0,1234 becomes 0.123.
    values["loadFactor"] = std::round(*v * 1000.0) / 1000.0;
  } else if (hadLoadFactor) {
    // Null marks a load factor that was there and has been emptied. It counts as a value, so
    // emptying this field alone passes the check below.
    values["loadFactor"] = nullptr;
  }
  if (values.empty()) return {std::nullopt, QStringLiteral("Bir değer girin.")};
  return {std::move(values), {}};
}

// Keeps the first place of each id, so a product listed twice gets a single entry in the body.
QStringList _uniqueIds(const std::vector<json::object>& products) {
  QStringList ids;
  for (const auto& p : products) {
    const QString id = idOf(data::member(p, "productId"));
    if (!ids.contains(id)) ids << id;
  }
  return ids;
}

// A category default gives one entry under "categories"; every other kind gives one entry per
// distinct product, each with the same values. The two key names must match those
// prepTimesPatchBody reads.
json::object prepTimeSaveParts(const PrepTimeEditTarget& target, const json::object& values) {
  json::object parts;
  if (target.kind == PrepTimeTargetKind::categoryDefault) {
    json::object c;
    c["category"] = js(target.category ? idOf(data::member(*target.category, "category")) : QString());
    for (const auto& kv : values) c[kv.key()] = kv.value();
    parts["categories"] = json::array{c};
    return parts;
  }
  json::array products;
  for (const auto& id : _uniqueIds(target.products)) {
    json::object p;
    p["productId"] = js(id);
    for (const auto& kv : values) p[kv.key()] = kv.value();
    products.push_back(std::move(p));
  }
  parts["products"] = std::move(products);
  return parts;
}

// Asks to clear only where a centerValue is set: of three products with one set, one entry
// results. With nothing to clear the object is empty, and callers can test for that before
// sending.
json::object prepTimeResetParts(const PrepTimeEditTarget& target) {
  json::object parts;
  if (target.kind == PrepTimeTargetKind::categoryDefault) {
    if (target.category && _map(data::member(*target.category, "centerValue"))) {
      json::object c;
      c["category"] = js(idOf(data::member(*target.category, "category")));
      c["clear"] = true;
      parts["categories"] = json::array{c};
    }
    return parts;
  }
  std::vector<json::object> withCenter;
  for (const auto& p : target.products)
    if (_map(data::member(p, "centerValue"))) withCenter.push_back(p);
  const QStringList ids = _uniqueIds(withCenter);
  if (ids.isEmpty()) return parts;
  json::array products;
  for (const auto& id : ids) {
    json::object p;
    p["productId"] = js(id);
    p["clear"] = true;
    products.push_back(std::move(p));
  }
  parts["products"] = std::move(products);
  return parts;
}

}  // namespace restaurant_prep_times
