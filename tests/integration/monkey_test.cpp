// A bounded random-input run ("monkey") over the real window, signed in against the
// stand-in with its day running at a fast tick: every rail destination and every settings
// group gets random clicks, right clicks, wheel turns, drags and keys (Escape, Enter, Tab,
// letters) for a bounded time. On the live map a share of the input goes to its markers
// (couriers, restaurants, order points, spots of several): left clicks, right clicks, long
// presses and a pointer resting for the tooltip, each at a marker's visible centre. After
// every other screen the run comes back to the live page and puts its first input on a
// marker at once, before the map has rebuilt its markers from the lists refreshed
// meanwhile. Anything that would leave the program (sign-out, the account's deletion, the
// update installer) is kept out. The run fails on a crash, a sanitizer report (the
// sanitizer build aborts) or a Qt warning about a deleted object. At the end it prints how
// many marker inputs it sent and how many of them came while the workspace's lists were
// newer than the markers shown (a refresh had installed new lists and the map had not
// rebuilt since).
//
// VELMORA_MONKEY_SEED (default 1) and VELMORA_MONKEY_SECONDS (per screen, default 2) set the
// run; VELMORA_MONKEY_ACCOUNT picks the account signed in (owner, the default, or finance,
// operations, viewer: each sees the screens its rights allow); VELMORA_MONKEY_TRACE=1 prints
// every input as it is sent; VELMORA_MONKEY_SKIP leaves named screens out. scripts/monkey
// runs it longer in the sanitizer build.
#include "app_frame.h"
#include "core/api.h"
#include "core/http_client.h"
#include "core/preferences.h"
#include "core/secure_vault.h"
#include "core/url_launcher.h"
#include "features/entry/form_field.h"
#include "features/entry/login.h"
#include "features/entry/password_field.h"
#include "features/livemap/live_view.h"
#include "features/map/operations_map.h"
#include "features/reports/report_export.h"
#include "features/settings/settings_groups.h"
#include "features/updates/desktop_updates.h"
#include "operations_app.h"
#include "shell/command_palette.h"
#include "shell/desktop_shell.h"
#include "shell/shell.h"
#include "support/press_check.h"
#include "support/dev_service.h"
#include "support/fake_http_client.h"
#include "support/program_window.h"
#include "support/wait_until.h"
#include "tilvex/view/map_overlays.h"
#include "tilvex/view/map_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <random>

using velmora::test::userClick;

using velmora::test::DevService;
using velmora::test::waitUntil;

namespace {

// ---- Qt warnings ---------------------------------------------------------------------

QStringList deletedObjectWarnings;
QtMessageHandler previousHandler = nullptr;

void watchMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  static const QRegularExpression deleted(QStringLiteral("delet|destroy|dangling"),
                                          QRegularExpression::CaseInsensitiveOption);
  if (type != QtDebugMsg && type != QtInfoMsg && deleted.match(message).hasMatch()) deletedObjectWarnings << message;
  if (previousHandler) previousHandler(type, context, message);
}

// The account VELMORA_MONKEY_ACCOUNT names (the owner when unset); nullopt for an unknown name.
struct Account {
  const char* email;
  const char* password;
};
std::optional<Account> monkeyAccount() {
  const QString name = qEnvironmentVariable("VELMORA_MONKEY_ACCOUNT", QStringLiteral("owner"));
  if (name == QLatin1String("owner")) return Account{DevService::kOwnerEmail, DevService::kOwnerPassword};
  if (name == QLatin1String("finance")) return Account{DevService::kFinanceEmail, DevService::kFinancePassword};
  if (name == QLatin1String("operations"))
    return Account{DevService::kOperationsEmail, DevService::kOperationsPassword};
  if (name == QLatin1String("viewer")) return Account{DevService::kViewerEmail, DevService::kViewerPassword};
  return std::nullopt;
}

int envNumber(const char* name, int fallback) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(name, &ok);
  return ok ? value : fallback;
}


// ---- What must not be pressed --------------------------------------------------------

// Texts of controls that leave the program or the session.
bool leavesTheProgram(const QString& text) {
  static const QRegularExpression words(
      QStringLiteral("Çıkış|Hesabımı Sil|Hesabı Sil|Güncelle|Şimdi güncelle|Yeniden başlat|Kapat ve yükle"),
      QRegularExpression::CaseInsensitiveOption);
  return !text.isEmpty() && words.match(text).hasMatch();
}

QStringList textsOf(QWidget* widget) {
  QStringList texts{widget->toolTip(), widget->accessibleName(), widget->objectName()};
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) texts << button->text();
  if (auto* label = qobject_cast<QLabel*>(widget)) texts << label->text();
  return texts;
}

// The widget, its ancestors up to its window, and the labels of the small ones among them
// (a tappable row shows its words in child labels).
bool forbiddenWidget(QWidget* hit) {
  for (QWidget* w = hit; w && !w->isWindow(); w = w->parentWidget()) {
    for (const QString& text : textsOf(w))
      if (leavesTheProgram(text)) return true;
    if (w->height() <= 90 && w->width() <= 900) {
      for (QWidget* child : w->findChildren<QWidget*>()) {
        if (!child->isVisible()) continue;
        for (const QString& text : textsOf(child))
          if (leavesTheProgram(text)) return true;
      }
    }
  }
  return false;
}

bool forbiddenAt(QWidget* window, const QPoint& point) {
  if (auto* menu = qobject_cast<QMenu*>(window)) {
    if (QAction* action = menu->actionAt(point)) return leavesTheProgram(action->text());
    return false;
  }
  return forbiddenWidget(window->childAt(point));
}

// Whether Enter now would run something that leaves: the focused control, or the chosen
// entry of the command palette.
bool forbiddenEnter(QWidget* window) {
  if (auto* palette = qobject_cast<CommandPalette*>(window)) {
    const int row = palette->selected();
    if (row >= 0 && row < palette->rowCount() && leavesTheProgram(palette->rows()[size_t(row)].title)) return true;
  }
  QWidget* focus = QApplication::focusWidget();
  return focus && focus->window() == window && forbiddenWidget(focus);
}

// Closes the top popup or dialog: a popup closes; a dialog gets Escape, then its
// "Vazgeç" or close button; one whose entry is on its way is waited for. Answers whether
// something was open.
bool closeTop(int attempt) {
  if (QWidget* popup = QApplication::activePopupWidget()) {
    popup->close();
    return true;
  }
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal) return false;
  if (attempt % 3 == 0) {
    QTest::keyClick(modal, Qt::Key_Escape);
    return true;
  }
  for (QPushButton* b : modal->findChildren<QPushButton*>()) {
    const QString t = b->text();
    if (b->isVisible() && b->isEnabled() &&
        (t == QStringLiteral("Vazgeç") || t == QStringLiteral("Kapat") || t == QStringLiteral("Tamam") ||
         b->toolTip() == QStringLiteral("Kapat"))) {
      EXPECT_TRUE(userClick(b));
      return true;
    }
  }
  if (attempt > 2000) modal->hide();  // nothing answers: the run goes on without it
  return true;
}

// ---- The monkey ----------------------------------------------------------------------

class Monkey : public QObject {
 public:
  Monkey(QMainWindow* window, quint32 seed) : window_(window), random_(seed) {
    trace_ = qEnvironmentVariableIntValue("VELMORA_MONKEY_TRACE") == 1;
    timer_.setInterval(8);
    // Each step runs from a timer of its own: Qt does not fire a timer again while its
    // handler runs, so a step that opens a menu with its own event loop would otherwise stop
    // the input inside that loop.
    connect(&timer_, &QTimer::timeout, this, [this] { QTimer::singleShot(0, this, [this] { step(); }); });
  }

  // Sends random input for `ms`, then closes whatever popup is open (a menu may run its own
  // event loop, so the steps keep coming inside it).
  void runFor(int ms, const QString& screen) {
    screen_ = screen;
    deadline_ = QDeadlineTimer(ms);
    QEventLoop loop;
    loop_ = &loop;
    timer_.start();
    loop.exec();
    timer_.stop();
    loop_ = nullptr;
  }

  QString recent() const {
    QStringList lines;
    for (const QString& line : recent_) lines << line;
    return lines.join(QLatin1Char('\n'));
  }
  int steps() const { return steps_; }

  // One input on a marker of the live map, sent at once (before the event loop turns) when
  // one can be reached; a long press or a rest is waited out. What the run does as it
  // comes back to the live page.
  void markerInputNow(const QString& screen) {
    screen_ = screen;
    if (!markerInput()) return;
    QDeadlineTimer limit(5000);
    while (holding_ && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }

  // Marker inputs sent, and those that met markers older than the workspace's lists: a
  // refresh had installed new lists and the map had not rebuilt since (for a long press and
  // a rest, still not when the hold ended, so the map read its records in that window).
  int markerInputs() const { return markerInputs_; }
  int staleMarkerInputs() const { return staleMarkerInputs_; }
  // "courier left click 12/3, ..." (inputs, of them stale), by kind of marker and input.
  QString markerSummary() const {
    QStringList parts;
    for (const auto& [what, n] : markerKinds_) parts << QStringLiteral("%1 %2/%3").arg(what).arg(n.first).arg(n.second);
    return parts.join(QStringLiteral(", "));
  }

 private:
  struct MarkerSpot {
    QString id;
    QString kind;  // courier, restaurant, destination (an order's point), spot, pin
    QPoint at;     // its visible centre, in the window
  };

  // The live map while it shows, followed from here on.
  OperationsMap* liveMap() {
    auto* live = window_->findChild<LiveView*>();
    OperationsMap* map = live ? live->map() : nullptr;
    if (!map || !map->mapView() || !map->markerLayer() || !map->mapView()->isVisible()) return nullptr;
    watch(map);
    return map;
  }

  // Keeps the records revision the map's markers were last rebuilt at (taken as the
  // present one when the map is first met).
  void watch(OperationsMap* map) {
    if (watched_ == map) return;
    watched_ = map;
    builtRevision_ = map->workspace().recordsRevision();
    connect(map, &OperationsMap::rebuilt, this, [this, map] {
      if (watched_ != map) return;
      builtRevision_ = map->workspace().recordsRevision();
      ++rebuildsSeen_;
    });
  }

  // The markers a pointer reaches now: tappable, standing for something, their centre on
  // the map, the topmost there, and no other widget above the map at that point.
  std::vector<MarkerSpot> reachableMarkers(OperationsMap* map) const {
    tilvex::MapView* view = map->mapView();
    const tilvex::MapCamera& camera = view->camera();
    const map_markers::MarkerBuild& build = map->markerBuild();
    std::vector<MarkerSpot> out;
    for (const tilvex::MarkerOverlay& m : map->markerLayer()->markers()) {
      if (!m.tappable || !build.hasTarget(m.id)) continue;
      const QPoint local = tilvex::OverlayLayer::markerRect(m, camera).center().toPoint();
      if (!view->rect().contains(local)) continue;
      if (map->markerLayer()->markerAt(QPointF(local), camera) != m.id) continue;
      const QPoint at = view->mapTo(window_, local);
      if (window_->childAt(at) != view) continue;
      const QString key = build.memberKey(m.id);
      out.push_back({m.id, key.isEmpty() ? QStringLiteral("pin") : key.section(QLatin1Char(':'), 0, 0), at});
    }
    return out;
  }

  // Sends one input to a marker of the live map (a kind first, so that the few restaurants
  // and order points get their share beside the couriers); false when none is reachable.
  bool markerInput() {
    OperationsMap* map = liveMap();
    if (!map) return false;
    const std::vector<MarkerSpot> spots = reachableMarkers(map);
    if (spots.empty()) return false;
    std::map<QString, std::vector<const MarkerSpot*>> byKind;
    for (const MarkerSpot& spot : spots) byKind[spot.kind].push_back(&spot);
    const auto kind = std::next(byKind.begin(), pick(int(byKind.size())));
    const MarkerSpot spot = *kind->second[size_t(pick(int(kind->second.size())))];
    QPointer<QWindow> handle = window_->windowHandle();
    if (!handle) return false;
    const bool stale = map->workspace().recordsRevision() != builtRevision_;
    const int rebuildsBefore = rebuildsSeen_;
    const int action = pick(100);
    const QString input = action < 45   ? QStringLiteral("left click")
                          : action < 65 ? QStringLiteral("right click")
                          : action < 85 ? QStringLiteral("long press")
                                        : QStringLiteral("rest");
    note(QStringLiteral("marker %1 %2 at %3,%4%5")
             .arg(input, spot.id)
             .arg(spot.at.x())
             .arg(spot.at.y())
             .arg(stale ? QStringLiteral(" (lists newer than the markers)") : QString()));
    const QString counted = spot.kind + QLatin1Char(' ') + input;
    if (action < 65) {
      const Qt::MouseButton button = action < 45 ? Qt::LeftButton : Qt::RightButton;
      countMarkerInput(counted, stale);
      // the press may open a menu with its own event loop, in which the window can go
      QTest::mousePress(handle, button, Qt::NoModifier, spot.at);
      if (handle) QTest::mouseRelease(handle, button, Qt::NoModifier, spot.at);
      return true;
    }
    // A long press runs after 500 ms held, the tooltip opens after 350 ms at rest: nothing
    // else is sent meanwhile.
    holding_ = true;
    const bool longPress = action < 85;
    if (longPress) {
      QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, spot.at);
    } else {
      QTest::mouseMove(handle, spot.at);
    }
    QTimer::singleShot(longPress ? 650 : 500, this,
                       [this, handle, at = spot.at, longPress, counted, stale, rebuildsBefore] {
                         if (longPress && handle) QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, at);
                         holding_ = false;
                         countMarkerInput(counted, stale && rebuildsSeen_ == rebuildsBefore);
                       });
    return true;
  }

  void countMarkerInput(const QString& what, bool stale) {
    ++markerInputs_;
    auto& n = markerKinds_[what];
    ++n.first;
    if (stale) {
      ++staleMarkerInputs_;
      ++n.second;
    }
  }

  // Where input goes: an open popup, else the dialog on top, else the main window.
  QWidget* target() const {
    if (QWidget* popup = QApplication::activePopupWidget()) return popup;
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return window_;
  }

  void note(const QString& what) {
    const QString line = screen_ + QStringLiteral(": ") + what;
    recent_.push_back(line);
    if (recent_.size() > 60) recent_.pop_front();
    if (trace_) {
      std::fprintf(stderr, "monkey %s\n", line.toLocal8Bit().constData());
      std::fflush(stderr);
    }
  }

  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }

  void step() {
    if (holding_) return;  // a long press or a rest on a marker is under way
    if (deadline_.hasExpired()) {
      // Close what is open first: a menu may run its own event loop under this one.
      if (closeTop(closing_++)) return;
      closing_ = 0;
      if (loop_) loop_->quit();
      return;
    }
    QWidget* into = target();
    if (!into || !into->isVisible() || !into->windowHandle()) return;
    ++steps_;
    // a share of the input on the live map goes to its markers
    if (into == window_ && pick(100) < 25 && markerInput()) return;
    QPointer<QWindow> handle = into->windowHandle();
    const QRect area = into->rect();
    if (area.width() < 2 || area.height() < 2) return;
    const QPoint at(pick(area.width()), pick(area.height()));
    const QString where = QStringLiteral("%1 at %2,%3").arg(into->metaObject()->className()).arg(at.x()).arg(at.y());
    const int kind = pick(100);
    // A press may open a menu with its own event loop, in which the window can go: the
    // release goes only to a window that is still there.
    auto click = [&](Qt::MouseButton button, const QPoint& from, const QPoint& to) {
      QTest::mousePress(handle, button, Qt::NoModifier, from);
      if (from != to) {
        if (!handle) return;
        QTest::mouseMove(handle, (from + to) / 2);
        if (!handle) return;
        QTest::mouseMove(handle, to);
      }
      if (handle) QTest::mouseRelease(handle, button, Qt::NoModifier, to);
    };
    if (kind < 30) {
      if (forbiddenAt(into, at)) return;
      note(QStringLiteral("click ") + where);
      click(Qt::LeftButton, at, at);
    } else if (kind < 38) {
      if (forbiddenAt(into, at)) return;
      note(QStringLiteral("right click ") + where);
      click(Qt::RightButton, at, at);
    } else if (kind < 48) {
      note(QStringLiteral("move ") + where);
      QTest::mouseMove(handle, at);
    } else if (kind < 58) {
      QWidget* under = into->childAt(at);
      if (!under) under = into;
      const QPoint local = under->mapFrom(into, at);
      const int delta = pick(2) ? 120 : -120;
      note(QStringLiteral("wheel %1 ").arg(delta) + where);
      QWheelEvent wheel(local, under->mapToGlobal(local), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                        Qt::NoScrollPhase, false);
      QApplication::sendEvent(under, &wheel);
    } else if (kind < 64) {
      const QPoint to(pick(area.width()), pick(area.height()));
      if (forbiddenAt(into, at) || forbiddenAt(into, to)) return;
      note(QStringLiteral("drag to %1,%2 from ").arg(to.x()).arg(to.y()) + where);
      click(Qt::LeftButton, at, to);
    } else {
      sendKey(into, handle);
    }
  }

  void sendKey(QWidget* into, QPointer<QWindow> handle) {
    const int kind = pick(100);
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
    QString text;
    if (kind < 12) {
      key = Qt::Key_Escape;
    } else if (kind < 26) {
      if (forbiddenEnter(into)) return;
      key = pick(4) ? Qt::Key_Return : Qt::Key_Enter;
    } else if (kind < 40) {
      key = Qt::Key_Tab;
      if (!pick(3)) modifiers = Qt::ShiftModifier;
    } else if (kind < 44) {
      key = Qt::Key_Backspace;
    } else {
      static const QString letters = QStringLiteral("abcçdefgğhıijklmnoöprsştuüvyz0123456789 ,.");
      const QChar c = letters.at(pick(int(letters.size())));
      text = QString(c);
      key = c.isDigit() ? Qt::Key(Qt::Key_0 + c.digitValue())
            : c.toLatin1() >= 'a' && c.toLatin1() <= 'z' ? Qt::Key(Qt::Key_A + (c.toLatin1() - 'a'))
                                                          : Qt::Key_Space;
      if (c == QLatin1Char(',')) key = Qt::Key_Comma;
      if (c == QLatin1Char('.')) key = Qt::Key_Period;
      if (key == Qt::Key_Space && c != QLatin1Char(' ')) key = Qt::Key_unknown;  // ç, ğ, ı, ö, ş, ü
      if (key == Qt::Key_Space) {
        // Space presses a focused button: kept out like its click where it leaves.
        QWidget* focus = QApplication::focusWidget();
        if (focus && forbiddenWidget(focus)) return;
      }
    }
    note(text.isEmpty() ? QStringLiteral("key %1%2").arg(modifiers ? QStringLiteral("shift+") : QString()).arg(int(key), 0, 16)
                        : QStringLiteral("key '%1'").arg(text));
    keyClick(handle, key, modifiers, text);
  }

  // Press and release through the window, the release only while the window is there.
  static void keyClick(QPointer<QWindow> handle, Qt::Key key, Qt::KeyboardModifiers modifiers,
                                              const QString& text) {
    if (!handle) return;
    if (text.isEmpty()) {
      QTest::keyPress(handle, key, modifiers);
      if (handle) QTest::keyRelease(handle, key, modifiers);
      return;
    }
    QTest::sendKeyEvent(QTest::Press, handle, key, text, modifiers);
    if (handle) QTest::sendKeyEvent(QTest::Release, handle, key, text, modifiers);
  }

  QMainWindow* window_;
  std::mt19937 random_;
  QTimer timer_;
  QDeadlineTimer deadline_;
  QEventLoop* loop_ = nullptr;
  QString screen_;
  std::deque<QString> recent_;
  bool trace_ = false;
  int steps_ = 0;
  int closing_ = 0;
  bool holding_ = false;
  QPointer<OperationsMap> watched_;
  quint64 builtRevision_ = 0;
  int rebuildsSeen_ = 0;
  int markerInputs_ = 0;
  int staleMarkerInputs_ = 0;
  std::map<QString, std::pair<int, int>> markerKinds_;
};

// ---- The run -------------------------------------------------------------------------

class MonkeyRun : public ::testing::Test {
 protected:
  void SetUp() override {
    previousHandler = qInstallMessageHandler(watchMessages);
    deletedObjectWarnings.clear();
    // The platform's outside doors: no browser and no file chooser open during the run.
    url_launcher::setCurrent(&urls);
    report_export::hooks().pickPath = [](const QString&, report_export::ExportFormat, const QString&) {
      return resolvedTask(std::optional<QString>());
    };
    // The day runs on its own timer, four times the demo's pace, so the screens refresh
    // under the input and the lists are replaced every second or two.
    ASSERT_NO_FATAL_FAILURE(program.start(500, QSize(1440, 900)));
    window = program.window.get();
    api = program.api.get();
  }

  void TearDown() override {
    program.stop();
    url_launcher::setCurrent(nullptr);
    report_export::resetHooks();
    qInstallMessageHandler(previousHandler);
  }

  void signIn() {
    const std::optional<Account> account = monkeyAccount();
    ASSERT_TRUE(account) << "VELMORA_MONKEY_ACCOUNT names no account (owner, finance, operations, viewer)";
    program.signIn(account->email, account->password);
  }
  DesktopShell* shell() const { return program.shell(); }

  // Closes what the input left open: popups, then dialogs, waiting for an entry on its way.
  void calm() {
    for (int attempt = 0; attempt < 3000; ++attempt) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      if (!closeTop(attempt)) return;
    }
    if (QWidget* modal = QApplication::activeModalWidget())
      ADD_FAILURE() << "a dialog stays open: " << modal->metaObject()->className() << " "
                    << modal->objectName().toStdString();
  }

  velmora::test::ProgramWindow program;
  RecordingUrlLauncher urls;
  QMainWindow* window = nullptr;
  Api* api = nullptr;
};

TEST_F(MonkeyRun, EveryScreenTakesRandomInputWithoutCrashOrDeletedObject) {
  const quint32 seed = quint32(envNumber("VELMORA_MONKEY_SEED", 1));
  const int seconds = std::max(1, envNumber("VELMORA_MONKEY_SECONDS", 2));
  std::fprintf(stderr, "monkey: seed %u, %d s per screen, account %s\n", seed, seconds,
               qEnvironmentVariable("VELMORA_MONKEY_ACCOUNT", QStringLiteral("owner")).toLocal8Bit().constData());
  ASSERT_NO_FATAL_FAILURE(signIn());

  // Every rail destination, then every settings group (and the two reached only by key).
  struct Stop {
    int screen;
    std::optional<QString> group;
    QString name;
  };
  QList<Stop> stops;
  for (int i : shell::visibleScreenDigits(*api))
    if (i != 7) stops << Stop{i, std::nullopt, shell::screens()[size_t(i)].title};
  for (const SettingsGroup& g : settings::settingsGroups(api->canManageStaff()))
    stops << Stop{7, g.key, QStringLiteral("Ayarlar/") + g.title};
  stops << Stop{7, settings::balanceGroup().key, QStringLiteral("Ayarlar/") + settings::balanceGroup().title};
  stops << Stop{7, settings::addressChangesGroup().key, QStringLiteral("Ayarlar/") + settings::addressChangesGroup().title};

  // VELMORA_MONKEY_SKIP: screens left out, by name, comma-separated (to get past a known fault).
  const QStringList skip = qEnvironmentVariable("VELMORA_MONKEY_SKIP").split(QLatin1Char(','), Qt::SkipEmptyParts);
  stops.removeIf([&](const Stop& s) { return skip.contains(s.name); });

  Monkey monkey(window, seed);
  int signIns = 0;
  for (const Stop& stop : stops) {
    // (the marker counts so far: a run the sanitizer stops has printed them up to here)
    std::fprintf(stderr, "monkey: %s (%d marker inputs so far, %d while the lists were newer than the markers)\n",
                 stop.name.toLocal8Bit().constData(), monkey.markerInputs(), monkey.staleMarkerInputs());
    if (!shell()) {
      // A keyboard path reached the sign-out after all: note it and sign in again.
      std::fprintf(stderr, "monkey: the session ended before %s; signing in again\n%s\n", stop.name.toLocal8Bit().constData(),
                   monkey.recent().toLocal8Bit().constData());
      calm();  // what the input opened over the login screen (the sign-up, say) closes first
      ASSERT_NO_FATAL_FAILURE(signIn());
      ++signIns;
      ASSERT_LT(signIns, 5) << "the session keeps ending under the input";
    }
    shell()->navigate(stop.screen, stop.group);
    QCoreApplication::processEvents();
    monkey.runFor(seconds * 1000, stop.name);
    calm();
    if (stop.screen != 0 && shell()) {
      // Back to the live page, its first input on a marker at once: the lists were replaced
      // while the map was hidden, and it rebuilds its markers only after it has shown again.
      shell()->navigate(0, std::nullopt);
      monkey.markerInputNow(shell::screens()[0].title + QStringLiteral(" after ") + stop.name);
      calm();
    }
    ASSERT_TRUE(deletedObjectWarnings.isEmpty())
        << deletedObjectWarnings.join(QLatin1Char('\n')).toStdString() << "\nlast input:\n"
        << monkey.recent().toStdString();
  }
  // Every screen took input (how much depends on the machine's speed, not on the program).
  EXPECT_GE(monkey.steps(), int(stops.size()));
  ASSERT_TRUE(shell()) << "still signed in at the end";
  std::fprintf(stderr, "monkey: %d inputs over %d screens\n", monkey.steps(), int(stops.size()));
  std::fprintf(stderr, "monkey: %d marker inputs, %d of them while the lists were newer than the markers (%s)\n",
               monkey.markerInputs(), monkey.staleMarkerInputs(), monkey.markerSummary().toLocal8Bit().constData());
  EXPECT_GT(monkey.markerInputs(), 0) << "the live map's markers took no input";
  // A long run comes back to the live page often enough to meet markers older than the lists.
  if (seconds >= 10) EXPECT_GT(monkey.staleMarkerInputs(), 0) << "no marker input met the window before a rebuild";
}

}  // namespace
