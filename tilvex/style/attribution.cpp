/*
 * Turns the HTML credit line of a map source into spans of plain text, some carrying a link, and
 * joins those spans into one readable text. The parser walks the anchors from left to right,
 * cleaning the text before each one, the anchor's own label and finally the tail after the last
 * one. Links are kept as written apart from trimming and entity decoding, so a caller has to ask
 * isSafeLink before opening one.
 */
#include "tilvex/style/attribution.h"

#include <QRegularExpression>
#include <QUrl>

namespace tilvex {

namespace attribution {

namespace {
// Groups 1 to 3 hold the href in double quotes, in single quotes or bare, and group 4 holds the
// label, which may span lines. parse relies on this numbering.
const QRegularExpression& anchorPattern() {
  static const QRegularExpression re(
      QStringLiteral("<a\\b[^>]*?\\bhref\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))[^>]*>(.*?)</a\\s*>"),
      QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
  return re;
}
const QRegularExpression& tagPattern() {
  static const QRegularExpression re(QStringLiteral("<[^>]*>"));
  return re;
}
const QRegularExpression& whitespacePattern() {
  static const QRegularExpression re(QStringLiteral("\\s+"));
  return re;
}
const QRegularExpression& punctuationPattern() {
  static const QRegularExpression re(QStringLiteral("^[,.;:!?)\\]]"));
  return re;
}
}  // namespace

QString _decode(const QString& text) {
  QString out = text;
  out.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
  out.replace(QStringLiteral("&copy;"), QString(QChar(0x00A9)));
  out.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  out.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
  out.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
  out.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  out.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  // The ampersand is decoded last. Done earlier, it could join the letters after it into a new
  // entity, and doubly escaped text would be decoded twice.
  out.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  return out;
}

QString _clean(const QString& text) {
  QString out = text;
  // Tags go before decoding, or an escaped angle bracket in the text would be taken for a tag and
  // vanish. Each tag leaves a space so that words on both sides of a line break stay apart.
  out.replace(tagPattern(), QStringLiteral(" "));
  out = _decode(out);
  out.replace(whitespacePattern(), QStringLiteral(" "));
  return out.trimmed();
}

bool isSafeLink(const std::optional<QString>& link) {
  if (!link || link->isEmpty()) return false;
  const QUrl url(*link, QUrl::StrictMode);
  if (!url.isValid()) return false;
  const QString scheme = url.scheme().toLower();
  return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !url.host().isEmpty();
}

}  // namespace attribution

QString AttributionSpan::toString() const {
  QString out = QLatin1Char('"') + text + QLatin1Char('"');
  if (link) out += QStringLiteral(" -> ") + *link;
  return out;
}

StyleAttribution StyleAttribution::parse(const QString& html) {
  StyleAttribution a;
  a.html = html;
  qsizetype position = 0;
  auto it = attribution::anchorPattern().globalMatch(html);
  while (it.hasNext()) {
    const auto m = it.next();
    const QString before = attribution::_clean(html.mid(position, m.capturedStart() - position));
    if (!before.isEmpty()) a.spans.append({before, std::nullopt});
    const QString visible = attribution::_clean(m.captured(4));
    QString href = m.captured(1);
    if (href.isEmpty()) href = m.captured(2);
    if (href.isEmpty()) href = m.captured(3);
    if (!visible.isEmpty()) {
      std::optional<QString> link;
      const bool given = m.capturedStart(1) >= 0 || m.capturedStart(2) >= 0 || m.capturedStart(3) >= 0;
      if (given && !href.isEmpty()) link = attribution::_decode(href.trimmed());
      a.spans.append({visible, link});
    }
    // Moves on even when the label was empty, so an anchor around an image adds no span.
    position = m.capturedEnd();
  }
  const QString rest = attribution::_clean(html.mid(position));
  if (!rest.isEmpty()) a.spans.append({rest, std::nullopt});
  for (qsizetype i = 0; i < a.spans.size(); ++i) {
    const QString& t = a.spans[i].text;
    // Spans are joined by a space unless the next one starts with closing punctuation: "A" and ",
    // B" give "A, B".
    if (i > 0 && !attribution::punctuationPattern().match(t).hasMatch()) a.text += QLatin1Char(' ');
    a.text += t;
  }
  return a;
}

}  // namespace tilvex
