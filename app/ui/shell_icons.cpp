/*
 * Turns small line drawings into pixmaps and icons of one colour. A name is looked up in a fixed
 * table of SVG fragments; a hit is wrapped in a common svg element, rendered at device size,
 * tinted and cached, while a miss is passed to the theme. icon() is built from several pixmap()
 * calls. The table and the cache are static and shared by all callers, and the cache has no lock,
 * so calls belong on the GUI thread.
 */
#include "ui/shell_icons.h"

#include "ui/theme.h"

#include <QApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

#include <cmath>

namespace shell_icons {
namespace {

// 24 x 24 line drawings, stroked.
const QHash<QString, QString>& drawings() {
  // Built on the first call and never changed, so iterators into it stay valid. The fragments hold
  // shapes only: pixmap() adds the view box, stroke width and round caps, so a new drawing must
  // fit 24 x 24 and look right as an outline.
  static const QHash<QString, QString> d = {
      {QStringLiteral("map"),
       QStringLiteral("<path d='M9 4 3 6.5v13.5l6-2.5 6 2.5 6-2.5V4l-6 2.5L9 4z'/><path d='M9 4v13.5M15 6.5V20'/>")},
      {QStringLiteral("parcel"),
       QStringLiteral("<path d='M12 3 20 7.2v9.6L12 21l-8-4.2V7.2L12 3z'/><path d='M4 7.2l8 4.3 8-4.3M12 11.5V21M8 5.1l8 4.3'/>")},
      {QStringLiteral("two_wheeler"),
       QStringLiteral("<circle cx='6' cy='16.5' r='3'/><circle cx='18' cy='16.5' r='3'/><path d='M9 16.5h6l-2.5-7H9M15 16.5l-1.5-9h3.5M14 7.5h-2'/>")},
      {QStringLiteral("shop"),
       QStringLiteral("<path d='M4 10v10h16V10'/><path d='M3 10 5 4h14l2 6c0 1.4-1.3 2.5-3 2.5s-3-1.1-3-2.5c0 1.4-1.3 2.5-3 2.5s-3-1.1-3-2.5c0 1.4-1.3 2.5-3 2.5S3 11.4 3 10z'/><path d='M10 20v-5h4v5'/>")},
      {QStringLiteral("chat"),
       QStringLiteral("<path d='M4 5h16v11H9l-5 4V5z'/>")},
      {QStringLiteral("chart"),
       QStringLiteral("<path d='M6 20V11M12 20V5M18 20v-6'/>")},
      {QStringLiteral("wallet"),
       QStringLiteral("<path d='M4 7h15a1 1 0 0 1 1 1v11H5a1 1 0 0 1-1-1V7z'/><path d='M4 7l11-3v3'/><path d='M15 12.5h5v3h-5z'/>")},
      {QStringLiteral("sliders"),
       QStringLiteral("<path d='M4 7h9M17 7h3M4 17h3M11 17h9'/><circle cx='15' cy='7' r='2'/><circle cx='9' cy='17' r='2'/>")},
      {QStringLiteral("chevrons_left"), QStringLiteral("<path d='M12 6l-6 6 6 6M18 6l-6 6 6 6'/>")},
      {QStringLiteral("chevrons_right"), QStringLiteral("<path d='M6 6l6 6-6 6M12 6l6 6-6 6'/>")},
      {QStringLiteral("person"),
       QStringLiteral("<circle cx='12' cy='8' r='4'/><path d='M4 21c0-4.4 3.6-7 8-7s8 2.6 8 7'/>")},
      {QStringLiteral("person_add"),
       QStringLiteral("<circle cx='10' cy='8' r='4'/><path d='M3 21c0-4.4 3.1-7 7-7s7 2.6 7 7M19 8v6M16 11h6'/>")},
      {QStringLiteral("keyboard"),
       QStringLiteral("<rect x='2.5' y='6' width='19' height='12' rx='2'/><path d='M6 10h.01M10 10h.01M14 10h.01M18 10h.01M8 14h8'/>")},
      {QStringLiteral("logout"),
       QStringLiteral("<path d='M10 4H5v16h5M15 8l4 4-4 4M19 12H9'/>")},
      {QStringLiteral("rocket"),
       QStringLiteral("<path d='M12 3c3.5 2 5 5.5 5 9.5L15 16H9l-2-3.5C7 8.5 8.5 5 12 3z'/><circle cx='12' cy='10' r='1.8'/><path d='M9 16l-2 4 3-1.5M15 16l2 4-3-1.5'/>")},
      {QStringLiteral("wand"),
       QStringLiteral("<path d='M4 20 15 9M13 7l4 4'/><path d='M18 3v3M16.5 4.5h3M20 9v2M19 10h2M9 3v2M8 4h2'/>")},
      {QStringLiteral("volume"),
       QStringLiteral("<path d='M4 9h4l5-4v14l-5-4H4V9z'/><path d='M16.5 9a4 4 0 0 1 0 6M19 6.5a7.5 7.5 0 0 1 0 11'/>")},
      {QStringLiteral("volume_off"),
       QStringLiteral("<path d='M4 9h4l5-4v14l-5-4H4V9z'/><path d='M17 9.5l5 5M22 9.5l-5 5'/>")},
      {QStringLiteral("bell"),
       QStringLiteral("<path d='M6 16V11a6 6 0 0 1 12 0v5l2 2H4l2-2z'/><path d='M10 20.5a2 2 0 0 0 4 0'/>")},
      {QStringLiteral("refresh"),
       QStringLiteral("<path d='M20 12a8 8 0 1 1-2.3-5.7M20 4v5h-5'/>")},
      {QStringLiteral("search"),
       QStringLiteral("<circle cx='11' cy='11' r='6.5'/><path d='M16 16l4.5 4.5'/>")},
      {QStringLiteral("search_off"),
       QStringLiteral("<circle cx='11' cy='11' r='6.5'/><path d='M16 16l4.5 4.5M8.5 8.5l5 5M13.5 8.5l-5 5'/>")},
      {QStringLiteral("history"),
       QStringLiteral("<path d='M4 12a8 8 0 1 0 2.3-5.7L4 8.5M4 4v4.5h4.5'/><path d='M12 8v4.5l3 2'/>")},
      {QStringLiteral("forum"),
       QStringLiteral("<path d='M3 4h12v8H7l-4 3V4z'/><path d='M15 8h6v11l-3.5-2.5H9V12'/>")},
      {QStringLiteral("megaphone"),
       QStringLiteral("<path d='M3 10v4h3l9 5V5L6 10H3z'/><path d='M6 14l1.5 5h3L9 15.5M18.5 9.5a3 3 0 0 1 0 5'/>")},
      {QStringLiteral("edit"),
       QStringLiteral("<path d='M12 4H5v15h15v-7'/><path d='M18 3l3 3-8.5 8.5H9.5v-3L18 3z'/>")},
  };
  return d;
}

}  // namespace

// False does not mean that pixmap() has nothing to give, since it still asks the theme for such a
// name.
bool has(const QString& name) { return drawings().contains(name); }

QPixmap pixmap(const QString& name, const QColor& color, int size, qreal dpr) {
  const auto it = drawings().constFind(name);
  if (it == drawings().constEnd()) return theme::iconPixmap(name, color, size, dpr);
  // Zero or less means the application's own ratio, or 1.0 without an application. This is settled
  // before the key is made, so a default call on a 2x screen shares its entry with an explicit
  // 2.0.
  if (dpr <= 0) dpr = qApp ? qApp->devicePixelRatio() : 1.0;
  static QHash<QString, QPixmap> cache;
  // Everything that alters the pixels must be in the key. Opaque black "bell" at size 18 and ratio
  // 2 gives "bell|4278190080|18|2". Entries are never dropped, so each new combination stays in
  // memory.
  const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(color.rgba()).arg(size).arg(dpr);
  if (auto c = cache.constFind(key); c != cache.constEnd()) return *c;
  const QByteArray svg = QStringLiteral(
                             "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 24 24' fill='none' stroke='black' "
                             "stroke-width='1.8' stroke-linecap='round' stroke-linejoin='round'>%1</svg>")
                             .arg(*it)
                             .toUtf8();
  // Rounding up keeps a fractional size from losing its last part: 18 at 1.25 is 22.5, so 23
  // pixels.
  const int px = static_cast<int>(std::ceil(size * dpr));
  QPixmap pm(px, px);
  // A new QPixmap has undefined content, and the tint below relies on untouched pixels being
  // transparent.
  pm.fill(Qt::transparent);
  QSvgRenderer renderer(svg);
  if (renderer.isValid()) {
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    renderer.render(&p, QRectF(0, 0, px, px));
    // SourceIn keeps the alpha already drawn and takes the colour from the fill, so the black
    // stroke serves only as a mask and its soft edges survive.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(pm.rect(), color);
  }
  // Set after painting, so the drawing above works in device pixels. A 36-pixel result at ratio 2
  // then counts as 18 wide in layouts.
  pm.setDevicePixelRatio(dpr);
  cache.insert(key, pm);
  return pm;
}

// Size 18 gives normal pixmaps of 18 and 36 pixels. The disabled one ignores the caller's colour
// and uses strongLine.
QIcon icon(const QString& name, const QColor& color, int size) {
  QIcon result;
  result.addPixmap(pixmap(name, color, size, 1.0), QIcon::Normal);
  result.addPixmap(pixmap(name, color, size, 2.0), QIcon::Normal);
  result.addPixmap(pixmap(name, theme::color(theme::strongLine), size, 1.0), QIcon::Disabled);
  return result;
}

}  // namespace shell_icons
