#pragma once
// The interpreter of the input-schema language of assets/contracts.json.
//
// A schema is a JSON object with the keywords `type` ("object", "array", "string",
// "number", "integer", "boolean"), `properties` (ordered), `items`, `optional`,
// `nullable`, `const`, `enum`, `oneOf` with `discriminator` (default "action"),
// `min`, `max`, `exclusiveMin`, `format` ("datetime") and `default`. A keyword with
// another value than the listed one has no effect; ill-typed keyword values are read
// with the tolerant data:: readers, so nothing here ever throws.
//
// Values are compared as JSON scalars of their own type: numbers by value (5 equals
// 5.0), texts character by character, true, false and null by identity. The number 3
// is never the text "3", and an object or a list never equals a `const` or `enum`
// entry. Forms must therefore store a choice's original JSON value, not its text.
//
// All functions are pure: they never change their arguments, and the objects and
// lists they build are new. Members keep the order of the schema's `properties`.
// Schemas nested deeper than kMaxDepth are not followed (see schema.cpp).

#include <QString>

#include <boost/json.hpp>

#include <optional>

namespace contracts {

namespace json = boost::json;

// How deep schema nesting is followed; deeper parts are refused by validation and
// dropped by projection. The asset's schemas are a handful of levels deep.
inline constexpr int kMaxDepth = 64;

struct ValidateOptions {
  // The member name of the value (decides whether bounds are money, "…Kurus").
  QString field;
  // The label of the top level of the check.
  QString path = QStringLiteral("İşlem");
};

// The first problem of `value` against `schema` as one Turkish sentence ("Label:
// Bu alan gerekli." and the like), or none when the value fits.
std::optional<QString> validateInput(const json::object& schema, const json::value& value,
                                     const ValidateOptions& options = {});

// The value reduced to what the schema declares (the variant it selects first):
// undeclared object members are dropped at every depth. Null stays null.
json::value projectInput(const json::object& schema, const json::value& value);

// The variant of the schema's `oneOf` that `value` selects (by `const` when every
// variant has one, else by the `const` of the discriminator member); the first
// variant when none matches; the schema itself when it has no variants.
json::object selectVariant(const json::object& schema, const json::value& value);

// The starting values of a form: a new object with the members of the variant that
// `initial` selects, in the order of its `properties`.
json::object inputDefaults(const json::object& schema, const json::object& initial);

// The text of a number bound in a message: money text for members ending in "Kurus"
// (8500 gives ₺85,00), else whole numbers as digits (5.0 gives 5) and other numbers
// in their shortest decimal form with a comma (2.5 gives 2,5).
QString _limit(const json::value& bound, const QString& memberName);

// The scalar equality of the schema language (see above).
bool sameValue(const json::value& a, const json::value& b);

// The object variants of a schema's `oneOf` (empty when it has none).
json::array variantsOf(const json::object& schema);

}  // namespace contracts
