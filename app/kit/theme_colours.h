#pragma once
// The colours particular to some views beside the theme's own (kit/theme.h): the order rows,
// the maps' marks and routes, the rail, the loader and a few boxes. Named here once, with the
// values the views drew them in; views take them with theme::color and theme::withAlpha.

#include <QRgb>

namespace theme {

// The order rows and the dispatch panel.
inline constexpr QRgb teal = 0xFF006658;      // a courier's arrival, the dispatch fit line
inline constexpr QRgb amber = 0xFFF2A93B;     // a load at capacity, a timing warning
inline constexpr QRgb rust = 0xFFB53B00;      // the courier link of an order row
inline constexpr QRgb rustSoft = 0xFFF8ECE6;  // an order row of the centre's own courier
// Marks, routes and overlays on the maps.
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
// Edges of the tone boxes of package credits.
inline constexpr QRgb warningLine = 0xFFF0D29A;
inline constexpr QRgb dangerLine = 0xFFF2C4C4;
inline constexpr QRgb infoLine = 0xFFC5D5F2;
// The bulk table of the restaurants.
inline constexpr QRgb bulkInk = 0xFF111827;
inline constexpr QRgb bulkNoteInk = 0xFF374151;
// The loader's three colours.
inline constexpr QRgb loaderViolet = 0xFF776BFF;
inline constexpr QRgb loaderMint = 0xFF2DC9A4;
inline constexpr QRgb loaderCoral = 0xFFFF7456;
// The dark rail.
inline constexpr QRgb railFill = 0xFF0A2A20;
inline constexpr QRgb railSelected = 0xFF1D5A45;
inline constexpr QRgb railHover = 0xFF133B2E;
inline constexpr QRgb railMuted = 0xFF9DB8AD;

}  // namespace theme
