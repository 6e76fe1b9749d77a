#include "features/setup/operations_setup.h"

#include "core/api.h"
#include "core/data.h"
#include "core/workspace.h"
#include "features/setup/setup_wizard.h"
#include "kit/components.h"
#include "kit/theme.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace operations_setup {

namespace json = boost::json;

namespace {

// The offer after a first set-up, until the zone screens give theirs.
Task<void> defaultOfferSubzone(QWidget* context, Workspace& workspace) {
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("setup-offer-subzone"));
  dialog->setWindowTitle(QStringLiteral("Kurulum Tamamlandı"));
  auto* v = new QVBoxLayout(dialog);
  v->setContentsMargins(24, 24, 24, 20);
  v->setSpacing(12);
  v->addWidget(components::makeLabel(QStringLiteral("Kurulum Tamamlandı"), theme::TextStyle::sectionTitle, dialog));
  auto* text = components::makeLabel(
      QStringLiteral("Ana çalışma alanınız hazır. Kuryeleri bölgelere ayırmak isterseniz şimdi alt bölge "
                     "ekleyebilirsiniz. Alt bölge eklemezseniz bütün kuryeler ana alanın tamamında çalışır; bunu "
                     "daha sonra Ayarlar > Çalışma Alanları’ndan da yapabilirsiniz."),
      theme::TextStyle::body, dialog);
  text->setWordWrap(true);
  text->setMinimumWidth(420);
  v->addWidget(text);
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* skip = components::makeButton(QStringLiteral("Şimdilik geç"), QStringLiteral("muted"), dialog);
  skip->setObjectName(QStringLiteral("offer-skip"));
  auto* add = components::makeButton(QStringLiteral("Alt bölge ekle"), QStringLiteral("filled"), dialog);
  add->setObjectName(QStringLiteral("offer-add-subzone"));
  row->addWidget(skip);
  row->addWidget(add);
  v->addLayout(row);
  QObject::connect(skip, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(add, &QPushButton::clicked, dialog, &QDialog::accept);
  QPointer<Workspace> ws(&workspace);
  QPointer<QWidget> guard(context);
  return components::openModal(dialog).next(nullptr, [ws, guard](const Task<int>& t) -> Task<void> {
    if (t.get() != QDialog::Accepted || !ws) return resolvedTask();
    // Adding a sub-zone opens the zone editor of the zones page.
    return ws->loadZones().next(nullptr, [ws, guard](const Task<void>&) -> Task<void> {
      if (!ws || !guard || !setupSeams().editArea) return resolvedTask();
      return setupSeams().editArea(guard, *ws, json::object{{"kind", "SUBZONE"}}).next(nullptr, [](const auto&) {});
    });
  });
}

// The area of the set-up until the zone screens lend their editor: a square around the
// centre's address, a few kilometres wide, under a name of the user's.
Task<std::optional<json::object>> squareAroundCentre(QWidget* context, Workspace& workspace,
                                                     std::optional<json::object> current) {
  auto* dialog = new QDialog(context ? context->window() : nullptr);
  dialog->setObjectName(QStringLiteral("setup-area-fallback"));
  dialog->setWindowTitle(QStringLiteral("Ana Çalışma Alanını Belirle"));
  auto* v = new QVBoxLayout(dialog);
  v->setContentsMargins(24, 20, 24, 16);
  v->setSpacing(10);
  v->addWidget(components::makeLabel(QStringLiteral("Ana Çalışma Alanını Belirle"), theme::TextStyle::sectionTitle, dialog));
  auto* name = new QLineEdit(current ? data::textOf(data::member(*current, "name")) : QStringLiteral("Ana çalışma alanı"), dialog);
  name->setObjectName(QStringLiteral("area-name"));
  v->addWidget(new components::FieldLabel(QStringLiteral("Bölge adı"), name));
  auto* size = new QComboBox(dialog);
  for (int km : {2, 4, 6, 8}) size->addItem(QStringLiteral("Merkezin çevresinde %1 × %1 km").arg(km), km);
  size->setCurrentIndex(1);
  v->addWidget(new components::FieldLabel(QStringLiteral("Alan"), size));
  auto* error = components::makeLabel(QString(), theme::TextStyle::small, dialog, QColor(theme::danger));
  error->hide();
  v->addWidget(error);
  const auto centre = data::point(data::member(data::obj(data::member(workspace.center(), "address")), "point"));
  auto square = [centre](int km) {
    json::array ring;
    if (!centre) return ring;
    const double dLat = km / 2.0 / 111.0;
    const double dLng = km / 2.0 / (111.0 * std::cos(centre->latitude * M_PI / 180.0));
    for (auto [a, b] : {std::pair{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}) {
      ring.push_back(json::object{{"latitude", centre->latitude + a * dLat}, {"longitude", centre->longitude + b * dLng}});
    }
    return ring;
  };
  auto* row = new QHBoxLayout;
  row->addStretch(1);
  auto* cancel = components::makeButton(QStringLiteral("Vazgeç"), QStringLiteral("muted"), dialog);
  auto* ok = components::makeButton(QStringLiteral("Alanı kullan"), QStringLiteral("filled"), dialog);
  ok->setObjectName(QStringLiteral("area-use"));
  row->addWidget(cancel);
  row->addWidget(ok);
  v->addLayout(row);
  auto result = std::make_shared<std::optional<json::object>>();
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QObject::connect(ok, &QPushButton::clicked, dialog, [=] {
    if (name->text().trimmed().size() < 2) {
      error->setText(QStringLiteral("Bölgeye bir ad verin (en az 2 harf)."));
      error->show();
      return;
    }
    const json::array ring = square(size->currentData().toInt());
    if (ring.empty()) {
      error->setText(QStringLiteral("Merkezin adresinde konum yok; alan belirlenemedi."));
      error->show();
      return;
    }
    *result = json::object{{"name", name->text().trimmed().toStdString()},
                           {"kind", "MAIN_SERVICE_AREA"},
                           {"polygon", ring},
                           {"coverage", json::array{json::object{{"boundary", ring}, {"holes", json::array()}}}}};
    dialog->accept();
  });
  dialog->resize(460, 240);
  return components::openModal(dialog).next(nullptr, [result](const Task<int>&) { return *result; });
}

}  // namespace

Task<void> configureServiceArea(QWidget* context, Workspace& workspace) {
  Promise<void> done;
  QPointer<QWidget> guard(context);
  // The set-up gate goes away once the set-up is completed; what follows the save is shown
  // over the window the flow started in.
  QPointer<QWidget> window(context ? context->window() : nullptr);
  QPointer<Workspace> ws(&workspace);
  auto fail = [guard, window](std::exception_ptr error) {
    QWidget* host = guard ? guard.data() : window.data();
    if (host) components::notice(host, api::friendlyError(error), true);
  };
  QString path;
  try {
    path = api::path(QStringLiteral("centers"), workspace.centerId(), QStringLiteral("operations-setup"));
  } catch (const ApiException& e) {
    components::notice(context, e.message(), true);
    done.resolve();
    return done.task();
  }
  auto setup = std::make_shared<json::object>();
  workspace.api()
      .request(path)
      .next(nullptr,
            [ws, setup](const Task<json::value>& t) -> Task<void> {
              *setup = data::obj(t.get());
              if (!ws) return resolvedTask();
              return ws->loadZones().next(nullptr, [](const Task<void>&) {});
            })
      .then(nullptr, [done, guard, window, ws, setup, fail](const Task<void>& t) mutable {
        if (t.isFailed()) {
          fail(t.error());
          done.resolve();
          return;
        }
        if (!guard || !ws) {
          done.resolve();
          return;
        }
        const bool firstSetup = data::textOf(data::member(*setup, "status")) != QLatin1String("COMPLETED");
        if (!setupSeams().editArea) setupSeams().editArea = squareAroundCentre;
        auto* wizard = new OperationsSetupWizard(*ws, *setup, guard->window());
        QPointer<OperationsSetupWizard> shown(wizard);
        components::openModal(wizard).then(nullptr, [done, guard, window, ws, shown, firstSetup, fail](
                                                        const Task<int>& r) mutable {
          const bool saved = r.isOk() && r.get() == QDialog::Accepted;
          if (!saved || !guard || !ws) {
            done.resolve();
            return;
          }
          ws->refresh()
              .next(nullptr,
                    [ws](const Task<void>&) -> Task<void> {
                      if (!ws) return resolvedTask();
                      return ws->loadZones().next(nullptr, [](const Task<void>&) {});
                    })
              .then(nullptr, [done, guard, window, ws, firstSetup](const Task<void>&) mutable {
                QWidget* host = guard ? guard.data() : window.data();
                if (!host || !ws) {
                  done.resolve();
                  return;
                }
                if (firstSetup) {
                  auto offer = setupSeams().offerSubzone ? setupSeams().offerSubzone(host, *ws)
                                                         : defaultOfferSubzone(host, *ws);
                  offer.then(nullptr, [done](const Task<void>&) mutable { done.resolve(); });
                  return;
                }
                components::notice(host, QStringLiteral("Kurulum kaydedildi."));
                done.resolve();
              });
        });
      });
  return done.task();
}

}  // namespace operations_setup
