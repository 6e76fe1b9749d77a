#pragma once
// The two package credit cards of the settings screen: the balance and this month's
// packages, from the centre's record or read from the service.

#include <boost/json.hpp>

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class PackageCreditCardView;
class Workspace;

class PackageCreditCards : public QWidget {
  Q_OBJECT
 public:
  PackageCreditCards(Workspace& workspace, std::function<void()> onOpenCredits, std::function<void()> onOpenSummary,
                     QWidget* parent = nullptr);
  ~PackageCreditCards() override;
  std::optional<boost::json::object> shownView() const;
  PackageCreditCardView* balanceCard() const { return balance_; }
  PackageCreditCardView* monthCard() const { return month_; }

 private:
  void sync();
  void maybeFetch();
  Workspace& workspace_;
  std::optional<boost::json::object> fetchedView_;
  std::optional<qint64> fetchedAt_;
  bool fetching_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  PackageCreditCardView* balance_;
  PackageCreditCardView* month_;
};
