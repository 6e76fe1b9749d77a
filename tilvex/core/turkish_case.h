#pragma once
// Case mapping for map labels. The map is Turkish: the dotted and dotless i keep their own
// capitals (i <-> İ, ı <-> I), every other letter follows the standard Unicode mapping, so the
// result does not depend on the machine's locale. The style's "text-transform" and the
// "upcase"/"downcase" expressions both go through here, so the two always agree.
#include <QString>

namespace tilvex::text {

QString turkishUpper(const QString& text);
QString turkishLower(const QString& text);

}  // namespace tilvex::text
