#pragma once
// The appcast update feed and version order. The feed reader is a tolerant
// pattern scanner over the raw text (not an XML parser): it looks only at the
// elements and attributes it needs and drops every item it cannot use.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// One usable feed item.
struct UpdateRelease {
  QString version;             // never empty
  QString shortVersion;        // shown to the user
  QString url;                 // always https
  QString signature;           // Base64 Ed25519 signature, never empty
  QString installerArguments;  // may be empty
  std::int64_t length = 0;     // exact installer size, > 0
  std::optional<QString> notes;
  std::optional<QString> os;

  // installerArguments split at runs of white space, empty pieces dropped.
  QStringList arguments() const;
  friend bool operator==(const UpdateRelease&, const UpdateRelease&) = default;
};

// The version of the running program as the platform reports it.
struct InstalledVersion {
  QString version;
  QString buildNumber;

  QString key() const;
  QString label() const;
};

namespace updates {

// The releases of the update feed, in feed order. A feed longer than kFeedLimit
// characters is not read (no releases); the scan is one pass over the text.
QList<UpdateRelease> parseAppcast(const QString& feed);
// The release to offer on Windows: the highest version among items whose `os`
// is absent or "windows"; the earliest of equal versions.
std::optional<UpdateRelease> newestRelease(const QString& feed);
int compareVersions(const QString& a, const QString& b);
QString installedVersionKey(const QString& version, const QString& buildNumber);
QString displayVersion(const QString& version);

// The scanner's pieces, exposed for tests.
std::optional<QString> _tag(const QString& content, const QString& name);
QHash<QString, QString> _attributes(const QString& attributeText);
QString _decodeXml(const QString& text);
QString _decodeEntities(const QString& text);
std::optional<QString> _plainNotes(const QString& decoded);
QList<std::int64_t> _versionParts(const QString& version);

inline constexpr int kNotesLimit = 1200;
inline constexpr qsizetype kFeedLimit = 4 * 1024 * 1024;

}  // namespace updates
