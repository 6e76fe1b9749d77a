#pragma once
// The one editor of a delivery fee: a flat fee per package, or a table of distance bands
// (an upper limit in kilometres and its own fee). A card with a read-only summary and an
// inline form; it shows, parses and checks, then hands the fee and the bands (none for a
// flat fee) to its host's save action, which sends the change. "Hizmet Bedeli" is what a
// restaurant pays per package, "Kurye Hak Edişi" what a courier earns.

#include "core/async.h"
#include "core/kurus.h"
#include "domain/distance_bands.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QFrame>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
namespace components {
class BusyLabel;
class FilterTabs;
class InlineBanner;
}  // namespace components

class ServicePriceCard : public QFrame {
  Q_OBJECT
 public:
  // The fee a save writes: the kuruş amount of the flat field in flat mode, and in bands mode
  // once the flat fee was typed; in bands mode with the flat fee never typed (the form does
  // not show it), the stored fee as the host gave it, so a figure the form carries hidden
  // goes back as the service wrote it, never cut or made up.
  struct Fee {
    boost::json::value value;
  };
  using FeeSaveAction = std::function<Task<void>(const Fee& fee, std::optional<boost::json::array> bands)>;

  // A fee of none is a stored figure that could not be read: the summary shows "—" and the
  // form opens with the field empty and a note, so that no made-up figure is saved.
  ServicePriceCard(const QString& title, kurus::Amount feeKurus, std::optional<boost::json::array> bands,
                   std::optional<QString> note, FeeSaveAction onSave, QWidget* parent = nullptr);

  // The host's current values (after a refresh): the summary follows, an open form keeps
  // what was typed. `storedFee` is the fee member as the record holds it (null when the
  // host gives none): what a save in bands mode writes while the flat fee was not typed.
  // `bandsUnread`: the stored bands could not be read; the summary shows "—" and the form
  // opens on empty bands with a note, so that a save either sends bands the user typed or
  // a flat fee the user chose, never bands made up or dropped unseen.
  void setInputs(kurus::Amount feeKurus, std::optional<boost::json::array> bands, std::optional<QString> note,
                 boost::json::value storedFee = nullptr, bool bandsUnread = false);

  // "Kayıtlı kilometre aralıkları okunamadı; yeni aralıkları girin."
  static QString unreadableBandsNote();
  // "Kayıtlı sabit fiyat okunamadı; aralıklarla kaydetmek için önce Sabit Fiyat'ı girin."
  static QString unreadableFlatFeeNote();

  // The title lower-cased (plain, not Turkish-aware) with spaces as "-".
  static QString slugOf(const QString& title);

  void open();
  void cancel();
  void save();
  void setBandsMode(bool on);
  std::vector<DistanceBandDraft> drafts() const;
  void setDrafts(const std::vector<DistanceBandDraft>& drafts);
  void addBand();
  void removeBand(int index);

  bool editing() const { return editing_; }
  bool bandsMode() const { return bandsMode_; }
  bool saving() const { return saving_; }
  const std::optional<QString>& error() const { return error_; }
  QLineEdit* flatField() const { return flat_; }
  QLineEdit* kmField(int index) const;
  QLineEdit* feeField(int index) const;
  // The live range label of band row i.
  QString rowLabel(int index) const;

 private:
  // In bands mode with the flat fee never typed and a stored fee given: the save writes the
  // stored fee, not the field.
  bool carriesStoredFee() const;
  // The stored fee could not be read, the save needs the field, and no fee is typed in it.
  bool unreadableFeeUnreplaced() const;
  // In bands mode the flat fee the form carries hidden could not be read and none is typed.
  bool hiddenFeeUnread() const;
  // In bands mode over bands that could not be read, with every band field still empty.
  bool unreadBandsUntyped() const;
  // The fields a refused save names are drawn as invalid until typed over; none otherwise.
  void markRefused(const QString& sentence);
  void clearMarks();
  void sync();
  void syncLabels();
  void syncSummary();

  QString title_;
  QString slug_;
  kurus::Amount feeKurus_;
  std::optional<boost::json::array> bands_;
  std::optional<QString> note_;
  boost::json::value storedFee_;
  bool bandsUnread_ = false;
  FeeSaveAction onSave_;
  bool editing_ = false;
  // The flat fee was typed since the form opened.
  bool flatTyped_ = false;
  bool bandsMode_ = false;
  bool saving_ = false;
  std::optional<QString> error_;

  QLabel* headValue_;
  QPushButton* edit_;
  QWidget* summary_;
  QVBoxLayout* summaryRows_;
  QHash<QString, kept_rows::MadeRow> summaryLines_;
  QLabel* note_label_;
  QWidget* form_;
  components::FilterTabs* tabs_;
  components::InlineBanner* modeNote_;
  QWidget* flatRow_;
  QLineEdit* flat_;
  QWidget* bandsBox_;
  QVBoxLayout* bandRows_;
  struct Row {
    QWidget* row;
    QLabel* label;
    QLineEdit* km;
    QLineEdit* fee;
    QPushButton* remove;
  };
  std::vector<Row> rows_;
  QPushButton* add_;
  components::InlineBanner* banner_;
  QPushButton* cancel_;
  QPushButton* save_;
  components::BusyLabel* saveLabel_;
};
