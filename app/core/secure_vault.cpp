/*
 * Reads, writes and deletes text entries by key, either through QtKeychain jobs or in a hash in
 * memory. A keychain call ties a job's finished signal to a promise, starts the job and returns
 * the task, which settles when the job ends. A missing entry is a normal result, while other store
 * errors reject with one user-facing failure and leave their detail in the log. The memory version
 * returns tasks that are already settled.
 */
#include "core/secure_vault.h"

#include "core/api.h"

#include <QDebug>

#include <qt6keychain/keychain.h>

std::runtime_error secureVaultFailure() {
  return api::failure(QStringLiteral(
      "Bilgisayarın şifre deposu kilitli ya da kullanılamıyor, bu yüzden oturum bilgileri okunamadı veya "
      "saklanamadı. Şifre deposunun (anahtarlığın) kilidini açıp yeniden deneyin."));
}

// Each user gets an entry of their own: id "42" gives "velmora.operasyon.payments.42". Changing
// the prefix would leave entries already stored out of reach.
QString SecureVault::paymentsKey(const QString& userId) {
  return QStringLiteral("velmora.operasyon.payments.") + userId;
}

// ---- KeychainSecureVault ----------------------------------------------------

KeychainSecureVault::KeychainSecureVault(QString service) : service_(std::move(service)) {}

Task<std::optional<QString>> KeychainSecureVault::readEntry(const QString& key) {
  Promise<std::optional<QString>> promise;
  auto* job = new QKeychain::ReadPasswordJob(service_);
  // The job deletes itself after it has finished, so nothing here frees it.
  job->setAutoDelete(true);
  // Never keep secrets in a plain-text file when no secret store is available.
  job->setInsecureFallback(false);
  job->setKey(key);
  // Connected before start() so the signal cannot be missed. The handler keeps its own copy of the
  // promise, as the local one ends with this function.
  QObject::connect(job, &QKeychain::Job::finished, [promise, job](QKeychain::Job*) mutable {
    if (job->error() == QKeychain::NoError) {
      promise.resolve(std::optional<QString>(job->textData()));
    } else if (job->error() == QKeychain::EntryNotFound) {
      promise.resolve(std::optional<QString>());
    } else {
      qWarning() << "secret store read failed:" << job->errorString();
      promise.rejectWith(secureVaultFailure());
    }
  });
  job->start();
  return promise.task();
}

Task<void> KeychainSecureVault::writeEntry(const QString& key, std::optional<QString> text) {
  Promise<void> promise;
  QKeychain::Job* job = nullptr;
  if (text) {
    auto* write = new QKeychain::WritePasswordJob(service_);
    write->setTextData(*text);
    job = write;
  } else {
    job = new QKeychain::DeletePasswordJob(service_);
  }
  job->setAutoDelete(true);
  job->setInsecureFallback(false);
  job->setKey(key);
  // Lets the handler accept a missing entry for a deletion only; for a write it remains an error.
  const bool deleting = !text;
  QObject::connect(job, &QKeychain::Job::finished, [promise, deleting](QKeychain::Job* j) mutable {
    // Deleting an entry that is not there is not a failure.
    if (j->error() == QKeychain::NoError || (deleting && j->error() == QKeychain::EntryNotFound)) {
      promise.resolve();
    } else {
      qWarning() << "secret store write failed:" << j->errorString();
      promise.rejectWith(secureVaultFailure());
    }
  });
  job->start();
  return promise.task();
}

// ---- MemorySecureVault ------------------------------------------------------

Task<std::optional<QString>> MemorySecureVault::readEntry(const QString& key) {
  if (failReads) {
    return Task<std::optional<QString>>::failedWith(secureVaultFailure());
  }
  return resolvedTask(peek(key));
}

Task<void> MemorySecureVault::writeEntry(const QString& key, std::optional<QString> text) {
  // A refused write returns before the log and the entries are touched, so `log` holds successful
  // changes only.
  if (failWrites) return Task<void>::failedWith(secureVaultFailure());
  log << (text ? QStringLiteral("write ") : QStringLiteral("delete ")) + key;
  put(key, std::move(text));
  return resolvedTask();
}

std::optional<QString> MemorySecureVault::peek(const QString& key) const {
  auto it = entries_.constFind(key);
  if (it == entries_.constEnd()) return std::nullopt;
  return *it;
}

void MemorySecureVault::put(const QString& key, std::optional<QString> text) {
  // An empty text is still a text and is stored; only an absent one removes the entry.
  if (text) {
    entries_.insert(key, *text);
  } else {
    entries_.remove(key);
  }
}
