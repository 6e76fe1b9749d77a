#pragma once
// The credits of a map source: its HTML attribution text read into plain text and spans
// of text with optional links.

#include <QList>
#include <QString>

#include <optional>

namespace tilvex {

struct AttributionSpan {
  QString text;                 // never empty
  std::optional<QString> link;  // as given; see attribution::isSafeLink before opening it
  bool operator==(const AttributionSpan&) const = default;
  // "\"text\"" or "\"text\" -> link".
  QString toString() const;
};

class StyleAttribution {
 public:
  static StyleAttribution parse(const QString& html);

  QString html;
  QString text;
  QList<AttributionSpan> spans;

  // Equal when the html texts are equal.
  bool operator==(const StyleAttribution& other) const { return html == other.html; }
};

namespace attribution {
QString _decode(const QString& text);
QString _clean(const QString& text);
// Whether a span's link may be offered as a link: only absolute http and https
// addresses. Anything else is shown as plain text.
bool isSafeLink(const std::optional<QString>& link);
}  // namespace attribution

}  // namespace tilvex
