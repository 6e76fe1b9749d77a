#pragma once
// The full, paged list of the dispatch interventions the service reports, newest first,
// with a way to open the order each one concerns: the body of the messages screen's
// "Müdahale Gerekenler" mode, where the notification panel's "Tümünü Gör" leads. A
// reading list: it pops nothing up, keeps closed interventions too, reloads its newest
// page every 15 s and gathers older pages with "Daha Fazla".

#include "core/async.h"

#include <boost/json.hpp>

#include <QHash>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QPushButton;
class QStackedLayout;
class QVBoxLayout;
class Timer;
class Workspace;
namespace components {
class BusyLabel;
class ErrorLine;
}  // namespace components

namespace interventions {
// The list to show: the older pages, then the newest page, one record per id (the newest
// page's copy wins), ordered by detectedAt and then id, greatest first.
std::vector<boost::json::object> mergeInterventionPages(const std::vector<boost::json::object>& first,
                                                        const std::vector<boost::json::object>& older);
}  // namespace interventions

class InterventionCard;

class InterventionsFeed : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kPollMs = 15'000;
  static constexpr int kPageSize = 20;

  InterventionsFeed(Workspace& workspace, std::function<void(const boost::json::object&)> onOpenOrder,
                    QWidget* parent = nullptr);
  ~InterventionsFeed() override;

  Task<void> load();
  Task<void> loadMore();

  bool loaded() const { return loaded_; }
  bool loadingMore() const { return loadingMore_; }
  const QString& loadError() const { return loadError_; }
  const QString& moreError() const { return moreError_; }
  // The cursor "Daha Fazla" would ask with (none or "" when there is none).
  std::optional<QString> cursor() const;
  std::vector<boost::json::object> merged() const;
  QList<InterventionCard*> cards() const { return order_; }

 private:
  void sync();

  Workspace& workspace_;
  std::function<void(const boost::json::object&)> onOpenOrder_;
  std::vector<boost::json::object> firstPage_;
  std::vector<boost::json::object> older_;
  std::optional<QString> firstCursor_;
  std::optional<QString> olderCursor_;
  bool loaded_ = false;
  bool loadingMore_ = false;
  QString loadError_;
  QString moreError_;
  Timer* pollTimer_;

  QStackedLayout* stack_;
  components::ErrorLine* error_;
  QWidget* empty_;
  QWidget* listPage_;
  QVBoxLayout* list_;
  components::ErrorLine* moreErrorLine_;
  QPushButton* more_;
  components::BusyLabel* moreLabel_;
  QHash<QString, InterventionCard*> cards_;
  QList<InterventionCard*> order_;
};

// One intervention of the feed: the priority bar, the kind, title, details and time, and
// "Sipariş Detayını Aç" when its order is still active.
class InterventionCard : public QWidget {
  Q_OBJECT
 public:
  InterventionCard(std::function<void(const boost::json::object&)> onOpenOrder, QWidget* parent = nullptr);
  void set(const boost::json::object& item, const std::optional<boost::json::object>& order);
  QString kindText() const;
  QString titleText() const;
  QString detailsText() const;
  bool hasOrderButton() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  boost::json::object item_;
  std::optional<boost::json::object> order_;
  std::function<void(const boost::json::object&)> onOpenOrder_;
  QWidget* bar_;
  class QLabel* kind_;
  class QLabel* title_;
  class QLabel* details_;
  class QLabel* time_;
  QPushButton* open_;
};
