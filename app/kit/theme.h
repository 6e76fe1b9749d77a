#pragma once
// The one light look of the program: the named colours, the six tones, the "Manrope"
// type scale, the icon set and the theme applied to the whole application.

#include "domain/tone.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QAbstractItemView;
class QApplication;
class QWidget;
class QLabel;

// "Tone." followed by the tone's name.
QString toneName(Tone tone);

namespace theme {

// The palette (32-bit ARGB).
inline constexpr QRgb ink = 0xFF13201C;
inline constexpr QRgb mutedInk = 0xFF5F6F69;
inline constexpr QRgb faintInk = 0xFF8A9893;
inline constexpr QRgb line = 0xFFE3E8E5;
inline constexpr QRgb strongLine = 0xFFCBD5D0;
inline constexpr QRgb pageBackground = 0xFFF4F6F5;
inline constexpr QRgb fieldFill = 0xFFF8FAF9;
inline constexpr QRgb white = 0xFFFFFFFF;
inline constexpr QRgb brand = 0xFF0B7A57;
inline constexpr QRgb brandDeep = 0xFF086447;
inline constexpr QRgb brandSoft = 0xFFE6F3EE;
inline constexpr QRgb brandLight = 0xFF7ED9AE;
inline constexpr QRgb danger = 0xFFB42E2E;
inline constexpr QRgb dangerSoft = 0xFFFCEBEB;
inline constexpr QRgb warning = 0xFFA35F00;
inline constexpr QRgb warningSoft = 0xFFFFF3DD;
inline constexpr QRgb info = 0xFF2459B8;
inline constexpr QRgb infoSoft = 0xFFEAF0FB;
inline constexpr QRgb success = 0xFF127A45;
inline constexpr QRgb successSoft = 0xFFE5F4EC;
inline constexpr QRgb shadow = 0x3313201C;
inline constexpr QRgb scrim = 0x5913201C;

// Colours particular to some views, named for what they paint.
// Green and neutral accents.
inline constexpr QRgb deepInk = 0xFF1F2A26;        // settings tab text on hover, shift day titles
inline constexpr QRgb disabledInk = 0xFFA7B0AC;    // text of a disabled outlined button
inline constexpr QRgb swatchLine = 0xFFC9D1CD;     // ring round a colour swatch
inline constexpr QRgb dayLine = 0xFFDDE3E0;        // border of a shift day
inline constexpr QRgb rowRule = 0xFFEEF1EF;        // rule under a candidate row
inline constexpr QRgb quietHover = 0xFFF1F3F2;     // hover of a flat tool button
inline constexpr QRgb tabHover = 0xFFF2F4F3;       // hover of a settings tab
inline constexpr QRgb brandTint = 0xFFE3F3EA;      // checked settings tab, settings tile
inline constexpr QRgb brandTintInk = 0xFF0E5A35;   // text on the brand tint
inline constexpr QRgb ownBubbleLine = 0xFFBFE3D3;  // border of an own message bubble
inline constexpr QRgb positive = 0xFF1EA672;       // a bright "on"/"ok" mark
inline constexpr QRgb highlightInk = 0xFF1B8A5A;   // text of a highlighted preparation time
inline constexpr QRgb highlightSoft = 0xFFE6F4ED;  // fill of a highlighted preparation time
inline constexpr QRgb dangerHover = 0xFFFBEAEA;    // hover of an outlined danger button
// The order list, its rows and the dispatch panel.
inline constexpr QRgb indigo = 0xFF4C5FE0;      // selection, primary actions, counts
inline constexpr QRgb indigoSoft = 0xFFECEFFC;  // selected row, restaurant tile
inline constexpr QRgb alert = 0xFFE5484D;       // cancelling, late, error badges
inline constexpr QRgb alertSoft = 0xFFFDECEC;   // late row, cancel button
inline constexpr QRgb alertFaint = 0xFFF0A5A7;  // disabled cancel button
inline constexpr QRgb listInk = 0xFF14161A;
inline constexpr QRgb listMutedInk = 0xFF5B606B;
inline constexpr QRgb listFaintInk = 0xFF8A8F98;
inline constexpr QRgb listDisabledInk = 0xFFB8BCC4;
inline constexpr QRgb listButtonLine = 0xFFC9CDD4;
inline constexpr QRgb listControlLine = 0xFFD5D8DE;
inline constexpr QRgb listRule = 0xFFECEDF0;
inline constexpr QRgb listHover = 0xFFF6F7F8;
inline constexpr QRgb teal = 0xFF006658;      // a courier's arrival, the dispatch fit line
inline constexpr QRgb amber = 0xFFF2A93B;     // a load at capacity, a timing warning
inline constexpr QRgb rust = 0xFFB53B00;      // the courier link of an order row
inline constexpr QRgb rustSoft = 0xFFF8ECE6;  // an order row of the centre's own courier
// Marks, routes and overlays on the maps and the zone editor.
inline constexpr QRgb mapLine = 0xFFE4E1D9;
inline constexpr QRgb mapChipFill = 0xFFF2F0E9;
inline constexpr QRgb black = 0xFF000000;          // shadows, with an alpha of their own
inline constexpr QRgb markBlue = 0xFF0057B8;       // drop-off pins, numbered stops
inline constexpr QRgb markOrange = 0xFFFF6A2C;     // a courier's pin where no colour is set
inline constexpr QRgb markOffWhite = 0xFFFBFAF7;   // rims of marks, the ground of a map preview
inline constexpr QRgb markInk = 0xFF111111;        // dark text on a coloured mark
inline constexpr QRgb routeBlue = 0xFA0047B3;      // routes, outlines of zones, a zone sketch
inline constexpr QRgb routePurple = 0xFFA21CAF;    // every other leg of a route
inline constexpr QRgb mapBlank = 0xFFE0E0E0;       // a map without its tiles
inline constexpr QRgb mapGrey = 0xFFEEF0F2;        // the ground of the address map
inline constexpr QRgb filterOff = 0xFFD5D9DE;      // the marker filter's switch when off
inline constexpr QRgb zoneContext = 0xFF607D8B;    // zones shown only as context
inline constexpr QRgb zoneMint = 0xFFD8F5E6;       // the first point of a zone drawing
inline constexpr QRgb courierChange = 0xFFD9730D;  // an address change asked by the courier
// The restaurant pages.
inline constexpr QRgb tableInk = 0xFF4B5563;
inline constexpr QRgb tableMutedInk = 0xFF6B7280;
inline constexpr QRgb tableFaintInk = 0xFF9CA3AF;
inline constexpr QRgb tableLine = 0xFFE3E6EB;
inline constexpr QRgb tableRule = 0xFFEEF0F2;
inline constexpr QRgb tableFill = 0xFFF3F4F6;
inline constexpr QRgb tableError = 0xFFC62828;
inline constexpr QRgb bulkInk = 0xFF111827;      // the restaurants' bulk table
inline constexpr QRgb bulkNoteInk = 0xFF374151;  // a note of the restaurants' bulk table
// The courier and restaurant accents (invitations, accounts, pickup marks).
inline constexpr QRgb courierAccent = 0xFFA53808;
inline constexpr QRgb courierAccentDeep = 0xFF7C2D12;
inline constexpr QRgb restaurantAccent = 0xFF0E8574;
inline constexpr QRgb restaurantAccentDeep = 0xFF0B6C5F;
// Edges of the tone boxes of package credits.
inline constexpr QRgb warningLine = 0xFFF0D29A;
inline constexpr QRgb dangerLine = 0xFFF2C4C4;
inline constexpr QRgb infoLine = 0xFFC5D5F2;
// The loader's three colours.
inline constexpr QRgb loaderViolet = 0xFF776BFF;
inline constexpr QRgb loaderMint = 0xFF2DC9A4;
inline constexpr QRgb loaderCoral = 0xFFFF7456;
// The dark rail.
inline constexpr QRgb railFill = 0xFF0A2A20;
inline constexpr QRgb railSelected = 0xFF1D5A45;
inline constexpr QRgb railHover = 0xFF133B2E;
inline constexpr QRgb railMuted = 0xFF9DB8AD;

inline QColor color(QRgb argb) { return QColor::fromRgba(argb); }
// A palette colour with its alpha replaced (0..1).
QColor withAlpha(QRgb argb, double alpha);
// CSS form "rgba(r,g,b,a)" for style sheets.
QString css(QRgb argb);
QString css(const QColor& c);
// "#rrggbb" of an opaque palette colour, for style sheets.
QString hex(QRgb argb);

// The two colours of a tone: a pure function of the tone.
QColor toneSoft(Tone tone);
QColor toneStrong(Tone tone);

// The type scale, all in "Manrope".
enum class TextStyle { largeHeading, pageTitle, sectionTitle, body, bodyStrong, label, small, overline, button };
struct TextStyleSpec {
  double size;           // logical pixels
  int weight;            // 100..900
  double letterSpacing;  // logical pixels
  double lineHeight;     // factor of the size
  QRgb color;
};
TextStyleSpec textStyle(TextStyle style);
QFont font(TextStyle style);
QFont font(TextStyle style, int weight);
// Sets the font and the text colour of a label (text colour defaults to the style's).
void applyTextStyle(QLabel* label, TextStyle style, QColor color = QColor());

inline constexpr const char* fontFamily = "Manrope";
// Icons: 18 logical pixels in muted ink unless a control says otherwise.
inline constexpr int iconSize = 18;
inline constexpr int toolTipDelayMs = 400;

// An icon of the program's set (assets/icons/NAME.svg) tinted in one colour.
QPixmap iconPixmap(const QString& name, const QColor& color, int size, qreal devicePixelRatio = 0);
QIcon icon(const QString& name, const QColor& color, int size = iconSize);
// The chevron of a part that opens and closes: pointing down while it is closed, up while
// it is open.
QPixmap chevronPixmap(bool open, const QColor& color, int size = iconSize);

struct DesktopTheme {
  QPalette palette;
  QString styleSheet;
  QFont font;
  int toolTipDelayMs = theme::toolTipDelayMs;
};
// Built anew at each call from the constants above. Beside the standard controls its style
// sheet gives these their look, chosen by the widget's "variant" property:
//   QCheckBox "switch"          a switch (white thumb, brand track when on);
//   QPushButton "chip"          a checkable chip (selected: brand soft, brand deep text);
//   QPushButton "segment"       one segment of a segmented row ("segment" = "first"/"last"
//                               on the outer ones rounds their corners);
// QCalendarWidget (date pickers) needs nothing; list views take the list-tile look from
// useListTiles().
DesktopTheme desktopTheme();
// Registers the fonts and applies the theme (style, palette, style sheet, font) to the app.
void applyDesktopTheme(QApplication& app);
// Gives a list view the list-tile look: dense rows of at least 32 px, 12 px across, ink
// text, the selected row on brand soft.
void useListTiles(QAbstractItemView* view);
// Gives an input the danger border of a field in error (or takes it away).
void markFieldError(QWidget* field, bool error);
// Paints a card over the whole of `widget`: white, rounded 12 px, a line-coloured border.
// For a widget's paintEvent.
void paintCard(QWidget& widget);
// True once the "Manrope" family is available to the font database.
bool ensureFonts();

}  // namespace theme

namespace components {
// Tone of a service status or severity code (tone::ofStatus).
Tone statusTone(const QString& code);
}  // namespace components
