#pragma once
// The protected local store of the signed-in session and of each user's payment
// outbox. KeychainSecureVault keeps the entries in the operating system's secret
// store (Secret Service on Linux, Credential Manager on Windows) and never falls back
// to a plain-text file; MemorySecureVault serves tests.

#include "core/async.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// A failure of the secret store itself (locked, unavailable, access denied): a plain
// failure whose text tells the user what is wrong and what to do.
std::runtime_error secureVaultFailure();

class SecureVault {
 public:
  virtual ~SecureVault() = default;

  static constexpr const char* kSessionKey = "velmora.operasyon.desktop.session.v1";
  static QString paymentsKey(const QString& userId);

  // The text of one entry, or none when the store holds no such entry. A store that
  // cannot be read fails with secureVaultFailure().
  virtual Task<std::optional<QString>> readEntry(const QString& key) = 0;
  // Writes the entry, or deletes it when given no text.
  virtual Task<void> writeEntry(const QString& key, std::optional<QString> text) = 0;

  // The session entry.
  Task<std::optional<QString>> read() { return readEntry(QString::fromLatin1(kSessionKey)); }
  Task<void> write(std::optional<QString> text) {
    return writeEntry(QString::fromLatin1(kSessionKey), std::move(text));
  }
  // The payment outbox of one user.
  Task<std::optional<QString>> readPayments(const QString& userId) {
    return readEntry(paymentsKey(userId));
  }
  Task<void> writePayments(const QString& userId, std::optional<QString> text) {
    return writeEntry(paymentsKey(userId), std::move(text));
  }
};

// The operating system's secret store through QtKeychain.
class KeychainSecureVault : public SecureVault {
 public:
  // service: the name the entries are filed under in the secret store.
  explicit KeychainSecureVault(QString service = QStringLiteral("Velmora Operasyon"));
  Task<std::optional<QString>> readEntry(const QString& key) override;
  Task<void> writeEntry(const QString& key, std::optional<QString> text) override;

 private:
  QString service_;
};

// Entries in memory. Settles at once; can be told to fail, and records every write in
// order so tests can check what was stored before a request left.
class MemorySecureVault : public SecureVault {
 public:
  Task<std::optional<QString>> readEntry(const QString& key) override;
  Task<void> writeEntry(const QString& key, std::optional<QString> text) override;

  // Direct access for tests (no failure injection).
  std::optional<QString> peek(const QString& key) const;
  void put(const QString& key, std::optional<QString> text);

  bool failReads = false;
  bool failWrites = false;
  // "write <key>" or "delete <key>" per successful change, in order.
  QStringList log;

 private:
  QHash<QString, QString> entries_;
};
