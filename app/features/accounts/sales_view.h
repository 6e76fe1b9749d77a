#pragma once
// "Restoran satışları", the sales tab of the account summary: what the centre's
// restaurants sold in a period of the view's own (today at first), filtered by restaurant,
// platform and payment kind. The report and its orders come in pages of 100 from
// "/statements/sales"; "Daha fazla" adds the next page (one at a time; a page that answers
// after a filter change is dropped; rows already shown are not repeated). "Excel indir"
// asks the service for a spreadsheet of the same selection (one at a time) and opens it in
// the browser. A custom range longer than a year shows "En fazla 1 yıl seçebilirsiniz."
// instead of the report and sends nothing.

#include "features/accounts/sales_words.h"
#include "kit/kept_rows.h"

#include <boost/json.hpp>

#include <QFrame>
#include <QPushButton>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;
class ResourceView;
class SalesBody;
class Workspace;
namespace components {
class BusyLabel;
class FilterTabs;
class SearchField;
}  // namespace components

// A drop-down filter button: single choice (radio entries, closes on a choice) or multiple
// choice (check entries and "Tümü", stays open), optionally with a search box.
class SalesChoiceMenu : public QPushButton {
  Q_OBJECT
 public:
  using Options = QList<QPair<QString, QString>>;  // value, label
  // Whether several values may be chosen at once, and whether the panel has a search field.
  struct Behaviour {
    bool multiple = false;
    bool searchable = false;
  };
  SalesChoiceMenu(const QString& key, const QString& icon, Behaviour behaviour,
                  std::function<void(const QStringList&)> onChanged, QWidget* parent = nullptr);
  ~SalesChoiceMenu() override;

  void setLabel(const QString& label);
  QString label() const { return label_; }
  void setOptions(const Options& options);
  const Options& options() const { return options_; }
  void setSelected(const QStringList& selected);
  const QStringList& selected() const { return selected_; }

  void open();
  void close();
  bool isOpen() const;
  // The menu's panel (built at first open), for tests and screenshots.
  QWidget* panel() const { return panel_; }
  void setSearch(const QString& text);
  // The values of the entries the menu lists now (the search applied).
  QStringList shownValues() const;
  // Presses an entry as the user would ("" is "Tümü").
  void choose(const QString& value);

  QSize sizeHint() const override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildPanel();
  void forgetSearch();
  void fill();
  void sync();

  QString key_;
  QString icon_;
  bool multiple_;
  bool searchable_;
  std::function<void(const QStringList&)> onChanged_;
  QString label_;
  Options options_;
  QStringList selected_;
  QString search_;
  QLabel* text_;
  QFrame* panel_ = nullptr;
  components::SearchField* searchBox_ = nullptr;
  QWidget* entries_ = nullptr;
  QVBoxLayout* entryLayout_ = nullptr;
  QHash<QString, QAbstractButton*> entryRows_;
};

class SalesView : public QWidget {
  Q_OBJECT
 public:
  SalesView(Workspace& workspace, std::function<components::FilterTabs*()> tabs,
            std::function<void(const boost::json::object&)> onOrder, QWidget* parent = nullptr);
  ~SalesView() override;

  const sales::SalesFilters& filters() const { return filters_; }
  QString query() const { return queryAt(0); }
  QString queryAt(qint64 offset) const { return sales::salesQuery(filters_, offset); }
  bool exporting() const { return exporting_; }
  bool loadingMore() const { return loadingMore_; }
  const std::optional<QStringList>& availableSources() const { return availableSources_; }
  // The order rows shown now (first page and further pages, without repeats).
  const std::vector<const boost::json::object*>& rows() const { return rows_; }
  SalesBody* body() const { return body_; }
  ResourceView* resource() const { return resource_; }
  SalesChoiceMenu* restaurantMenu() const { return restaurantMenu_; }
  SalesChoiceMenu* platformMenu() const { return platformMenu_; }
  SalesChoiceMenu* paymentMenu() const { return paymentMenu_; }
  QPushButton* excelButton() const { return excel_; }

  // The user's steps.
  void choosePeriod(const QString& code);  // "Tarih seç" opens the range picker
  void pickCustom();
  void chooseRestaurant(const std::optional<QString>& id);
  void chooseSources(const QStringList& sources);
  void choosePayments(const QStringList& payments);
  void refresh();
  void loadMore();
  void excel();

 private:
  void change(const std::function<void(sales::SalesFilters&)>& step);
  void sync();
  void present(const boost::json::value& reply);
  void merge();
  QString periodTabLabel() const;
  QString restaurantLabel() const;
  QString reloadKey() const;

  Workspace& workspace_;
  std::function<void(const boost::json::object&)> onOrder_;
  sales::SalesFilters filters_;
  std::optional<QStringList> availableSources_;
  int reloadCount_ = 0;
  bool exporting_ = false;
  bool loadingMore_ = false;
  boost::json::array extraRows_;
  QString extraQuery_;
  boost::json::value reply_;
  QString replyQuery_;
  bool hasReply_ = false;
  std::vector<const boost::json::object*> rows_;

  components::FilterTabs* periodTabs_;
  SalesChoiceMenu* restaurantMenu_;
  SalesChoiceMenu* platformMenu_;
  SalesChoiceMenu* paymentMenu_;
  QPushButton* excel_;
  components::BusyLabel* excelLabel_;
  QStackedLayout* stack_;
  QLabel* rangeError_;
  ResourceView* resource_;
  SalesBody* body_;
};
