/*
 * Reads an appcast feed into releases and puts versions in order. newestRelease() takes the items
 * parseAppcast() accepts and picks the highest by compareVersions(). For each item, plain index
 * searches find the elements and the enclosure's attribute text, regular expressions split the
 * attributes, and both kinds of value pass through _decodeXml(). Release notes are then reduced to
 * plain text, while the version helpers also serve the installed program's key and label.
 */
#include "features/updates/updates.h"

#include <QRegularExpression>
#include <QUrl>

#include <charconv>
#include <limits>

namespace updates {

namespace {

// White space as ECMAScript's \s sees it (ASCII plus the Unicode spaces).
#define WS "[\\s\\x{00A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}\\x{3000}\\x{FEFF}]"

// A character of the WS class above.
bool isSpace(QChar c) {
  // Must accept the same characters as WS: findElement() tests with this function, the patterns
  // use the macro.
  const char16_t u = c.unicode();
  return u == ' ' || (u >= 0x09 && u <= 0x0D) || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A) ||
         u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

bool isWordChar(QChar c) {
  const char16_t u = c.unicode();
  return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_';
}

// Offsets into the searched text; contentEnd is also where the closing tag begins.
struct Element {
  qsizetype contentBegin;
  qsizetype contentEnd;
  qsizetype end;  // past the closing tag
};

// The first element "<name>content</name>" (or "<name attributes>...") at or after
// `from`, in one pass over the text: an opener without its ">" or its closing tag ends
// the search, since no later opener could have one either.
std::optional<Element> findElement(const QString& text, QStringView name, qsizetype from) {
  const QString open = QLatin1Char('<') + name.toString();
  const QString close = QStringLiteral("</") + name.toString() + QLatin1Char('>');
  for (;;) {
    const qsizetype at = text.indexOf(open, from);
    if (at < 0) return std::nullopt;
    const qsizetype after = at + open.size();
    // The name must end here, or a search for "item" would also stop at "<items>". A longer name
    // is passed over and the search goes on behind it.
    if (after < text.size() && (text[after] == QLatin1Char('>') || isSpace(text[after]))) {
      const qsizetype gt = text.indexOf(QLatin1Char('>'), after);
      if (gt < 0) return std::nullopt;
      const qsizetype closeAt = text.indexOf(close, gt + 1);
      if (closeAt < 0) return std::nullopt;
      return Element{gt + 1, closeAt, closeAt + close.size()};
    }
    from = after;
  }
}

// The attribute text of the first "<enclosure ...>" or "<enclosure .../>".
std::optional<QString> enclosureAttributes(const QString& content) {
  static const QString open = QStringLiteral("<enclosure");
  qsizetype from = 0;
  for (;;) {
    const qsizetype at = content.indexOf(open, from);
    if (at < 0) return std::nullopt;
    const qsizetype after = at + open.size();
    // A word character means a longer element name, such as "<enclosures", so the search moves on.
    if (after < content.size() && isWordChar(content[after])) {
      from = after;
      continue;
    }
    const qsizetype gt = content.indexOf(QLatin1Char('>'), after);
    if (gt < 0) return std::nullopt;
    QString attributes = content.mid(after, gt - after);
    // In a self-closing tag the slash sits just before ">" and is not part of the attributes.
    if (attributes.endsWith(QLatin1Char('/'))) attributes.chop(1);
    return attributes;
  }
}

std::optional<std::int64_t> parseWholeNumber(const QString& text) {
  const QByteArray bytes = text.trimmed().toLatin1();
  if (bytes.isEmpty()) return std::nullopt;
  const char* begin = bytes.constData();
  const char* end = begin + bytes.size();
  // from_chars takes a minus sign but no plus, so a leading plus is skipped by hand.
  if (*begin == '+') ++begin;
  std::int64_t out = 0;
  auto res = std::from_chars(begin, end, out, 10);
  // The whole text must be digits and fit 64 bits: "12a" stops early and an overlong number
  // reports a range error, and both give no value.
  if (res.ec != std::errc() || res.ptr != end) return std::nullopt;
  // Reject non-ASCII that toLatin1 may have mapped into digits.
  for (QChar c : text.trimmed())
    if (c.unicode() > 0x7F) return std::nullopt;
  return out;
}

}  // namespace

// Decodes in a single pass from left to right and never looks at its own output again, so
// "&amp;lt;" becomes "&lt;" and not "<". Named entities outside the pattern's list stay as they
// are.
QString _decodeEntities(const QString& text) {
  static const QRegularExpression re(QStringLiteral("&(#x[0-9a-fA-F]+|#[0-9]+|amp|lt|gt|quot|apos);"));
  QString out;
  out.reserve(text.size());
  qsizetype last = 0;
  auto it = re.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += QStringView(text).mid(last, m.capturedStart() - last);
    last = m.capturedEnd();
    const QString body = m.captured(1);
    if (body == QLatin1String("amp")) out += QLatin1Char('&');
    else if (body == QLatin1String("lt")) out += QLatin1Char('<');
    else if (body == QLatin1String("gt")) out += QLatin1Char('>');
    else if (body == QLatin1String("quot")) out += QLatin1Char('"');
    else if (body == QLatin1String("apos")) out += QLatin1Char('\'');
    else {
      const bool hex = body.startsWith(QLatin1String("#x"));
      const QByteArray digits = body.mid(hex ? 2 : 1).toLatin1();
      std::uint32_t cp = 0;
      auto res = std::from_chars(digits.constData(), digits.constData() + digits.size(), cp, hex ? 16 : 10);
      // Zero, surrogates, values above 0x10FFFF and numbers too big for 32 bits are no characters;
      // such a reference vanishes from the output. "&#x41;" gives the digits "41", read in base 16
      // as 65, and so "A".
      const bool valid = res.ec == std::errc() && res.ptr == digits.constData() + digits.size() && cp != 0 &&
                         cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
      if (valid) {
        const char32_t c = cp;
        out += QString::fromUcs4(&c, 1);
      }
    }
  }
  out += QStringView(text).mid(last);
  return out;
}

QString _decodeXml(const QString& text) {
  static const QRegularExpression cdata(QStringLiteral("<!\\[CDATA\\[([\\s\\S]*?)\\]\\]>"));
  // Once a CDATA section is present, only its markers are removed and no entity is decoded
  // anywhere in the text. The lazy match ends each section at its own "]]>", so several sections
  // do not merge.
  if (cdata.match(text).hasMatch()) {
    QString out = text;
    out.replace(cdata, QStringLiteral("\\1"));
    return out.trimmed();
  }
  return _decodeEntities(text).trimmed();
}

QHash<QString, QString> _attributes(const QString& attributeText) {
  static const QRegularExpression re(
      QStringLiteral("([A-Za-z0-9_:.\\-]+)" WS "*=" WS "*(?:\"([^\"]*)\"|'([^']*)')"));
  QHash<QString, QString> out;
  auto it = re.globalMatch(attributeText);
  while (it.hasNext()) {
    const auto m = it.next();
    // An unmatched group starts at -1, while an empty double-quoted value has a real start;
    // testing the start tells the two apart.
    const QString value = m.capturedStart(2) >= 0 ? m.captured(2) : m.captured(3);
    // A repeated attribute name keeps its last value.
    out.insert(m.captured(1), _decodeXml(value).trimmed());
  }
  return out;
}

std::optional<QString> _tag(const QString& content, const QString& name) {
  const std::optional<Element> e = findElement(content, name, 0);
  if (!e) return std::nullopt;
  QString decoded = _decodeXml(content.mid(e->contentBegin, e->contentEnd - e->contentBegin));
  // Empty content counts as absent, so callers can use their fallback.
  if (decoded.isEmpty()) return std::nullopt;
  return decoded;
}

std::optional<QString> _plainNotes(const QString& decoded) {
  static const QRegularExpression breaks(QStringLiteral("<" WS "*(br|/p|/li|/h\\d)" WS "*/?>"),
                                         QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression bullets(QStringLiteral("<" WS "*li[^>]*>"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression anyTag(QStringLiteral("<[^>]+>"));
  static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
  static const QRegularExpression spaces(QStringLiteral(WS "+"));
  QString t = decoded;
  // The order matters: line-ending tags become line breaks and list items become bullets before
  // the remaining tags are deleted. "<li>A</li><li>B</li>" turns into "• A" and "• B" on two
  // lines.
  t.replace(breaks, QStringLiteral("\n"));
  t.replace(bullets, QStringLiteral("\u2022 "));
  t.replace(anyTag, QString());
  QStringList lines;
  for (const QString& raw : t.split(lineBreak)) {
    // Entities are decoded after the tags are gone, so an escaped "&lt;" left in the text shows as
    // a character and cannot begin a tag.
    QString line = _decodeEntities(raw);
    line.replace(spaces, QStringLiteral(" "));
    line = line.trimmed();
    if (!line.isEmpty()) lines << line;
  }
  QString notes = lines.join(QLatin1Char('\n'));
  if (notes.isEmpty()) return std::nullopt;
  if (notes.size() > kNotesLimit) {
    // The limit counts UTF-16 units without the added "…", so cut notes hold at most 1201.
    qsizetype cut = kNotesLimit;
    // Never leave half of a surrogate pair at the cut.
    if (notes.at(cut - 1).isHighSurrogate()) --cut;
    notes = notes.left(cut) + QChar(0x2026);
  }
  return notes;
}

// Turns each piece into the number its leading digits form; a piece without any, or with a number
// too large for 64 bits, counts as 0. "1.2.10-beta" gives 1, 2, 10, 0 and "3rc1" gives 3.
QList<std::int64_t> _versionParts(const QString& version) {
  static const QRegularExpression separators(QStringLiteral("[.+\\-_ ]"));
  QList<std::int64_t> parts;
  for (const QString& piece : version.trimmed().split(separators, Qt::SkipEmptyParts)) {
    qsizetype n = 0;
    while (n < piece.size() && piece.at(n) >= QLatin1Char('0') && piece.at(n) <= QLatin1Char('9')) ++n;
    std::int64_t value = 0;
    if (n > 0) {
      const QByteArray digits = piece.left(n).toLatin1();
      auto res = std::from_chars(digits.constData(), digits.constData() + digits.size(), value, 10);
      if (res.ec != std::errc()) value = 0;
    }
    parts << value;
  }
  return parts;
}

int compareVersions(const QString& a, const QString& b) {
  const auto pa = _versionParts(a);
  const auto pb = _versionParts(b);
  const qsizetype n = std::max(pa.size(), pb.size());
  for (qsizetype i = 0; i < n; ++i) {
    // Missing parts count as 0, so "1.2" equals "1.2.0". Parts compare as numbers, which puts
    // "1.10" above "1.9".
    const std::int64_t x = i < pa.size() ? pa[i] : 0;
    const std::int64_t y = i < pb.size() ? pb[i] : 0;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

QString installedVersionKey(const QString& version, const QString& buildNumber) {
  const QString v = version.trimmed();
  const QString b = buildNumber.trimmed();
  return b.isEmpty() ? v : v + QLatin1Char('.') + b;
}

QString displayVersion(const QString& version) {
  const QString v = version.trimmed();
  const QStringList parts = v.split(QLatin1Char('.'));
  if (parts.size() < 4) return v;
  return parts.mid(0, 3).join(QLatin1Char('.'));
}

QList<UpdateRelease> parseAppcast(const QString& feed) {
  QList<UpdateRelease> out;
  if (feed.size() > kFeedLimit) return out;
  qsizetype from = 0;
  while (const std::optional<Element> item = findElement(feed, u"item", from)) {
    // Moves on before any of the checks below can skip the item; otherwise the loop would find the
    // same item for ever.
    from = item->end;
    const QString content = feed.mid(item->contentBegin, item->contentEnd - item->contentBegin);
    const std::optional<QString> enclosure = enclosureAttributes(content);
    if (!enclosure) continue;
    const QHash<QString, QString> attrs = _attributes(*enclosure);
    auto attr = [&](const char* name) -> std::optional<QString> {
      auto it = attrs.constFind(QString::fromLatin1(name));
      // An empty attribute is treated like a missing one.
      if (it == attrs.constEnd() || it->isEmpty()) return std::nullopt;
      return *it;
    };
    // A child element wins over the enclosure attribute of the same name.
    auto either = [&](const char* name) -> std::optional<QString> {
      if (auto v = _tag(content, QString::fromLatin1(name))) return v;
      return attr(name);
    };

    UpdateRelease r;
    const auto version = either("sparkle:version");
    if (!version || version->isEmpty()) continue;
    r.version = *version;
    r.url = attr("url").value_or(QString());
    // A missing or malformed length becomes 0, which the check below rejects with the whole item.
    r.length = parseWholeNumber(attr("length").value_or(QString())).value_or(0);
    r.signature = attr("sparkle:edSignature").value_or(QString());
    const QUrl url(r.url, QUrl::StrictMode);
    if (r.url.isEmpty() || !url.isValid() || url.scheme() != QLatin1String("https")) continue;
    if (r.length <= 0 || r.signature.isEmpty()) continue;
    r.shortVersion = either("sparkle:shortVersionString").value_or(displayVersion(r.version));
    r.installerArguments = attr("sparkle:installerArguments").value_or(QString());
    // The description takes precedence: releaseNotes is read only if there is no description with
    // content, even when the description leaves no text once its tags are stripped.
    if (auto description = _tag(content, QStringLiteral("description")))
      r.notes = _plainNotes(*description);
    else if (auto releaseNotes = _tag(content, QStringLiteral("sparkle:releaseNotes")))
      r.notes = _plainNotes(*releaseNotes);
    r.os = either("sparkle:os");
    out << r;
  }
  return out;
}

std::optional<UpdateRelease> newestRelease(const QString& feed) {
  std::optional<UpdateRelease> pick;
  for (const UpdateRelease& r : parseAppcast(feed)) {
    if (r.os && *r.os != QLatin1String("windows")) continue;
    // The strict comparison lets a later item replace the pick only if its version is higher.
    if (!pick || compareVersions(r.version, pick->version) > 0) pick = r;
  }
  return pick;
}

}  // namespace updates

QStringList UpdateRelease::arguments() const {
  static const QRegularExpression spaces(QStringLiteral(WS "+"));
  return installerArguments.split(spaces, Qt::SkipEmptyParts);
}

QString InstalledVersion::key() const { return updates::installedVersionKey(version, buildNumber); }

QString InstalledVersion::label() const {
  QString build = buildNumber;
  if (build.isEmpty()) {
    const QStringList parts = version.split(QLatin1Char('.'));
    if (parts.size() >= 4) build = parts.last();
  }
  QString out = updates::displayVersion(version);
  if (!build.isEmpty()) out += QStringLiteral(" (") + build + QLatin1Char(')');
  return out;
}
