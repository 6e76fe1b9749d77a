#pragma once
// What the pill tabs of the orders page, the live page's work lists and the dispatch panel
// share: how long a pill takes to change, its height, its colours and its fonts.

#include <QColor>
#include <QFont>

// Pills change colour over this long when they are selected or let go.
inline constexpr int kPillChangeMs = 200;

namespace sheet_tabs {

inline constexpr int kPillHeight = 34;

extern const QColor kBlue;
extern const QColor kSand;
extern const QColor kInk;
extern const QColor kGrey;

QFont labelFont(const QFont& base, bool compact);
QFont countFont(const QFont& base, bool compact);
// The colour t of the way from one colour to the other (t clamped to 0..1).
QColor mix(const QColor& from, const QColor& to, double t);

}  // namespace sheet_tabs
