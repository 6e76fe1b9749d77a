/*
 * Turns amounts, texts and counts into table cells, falling back to theme colours when the caller
 * passes no valid one, and runs the spreadsheet export. The export posts the body, checks the
 * reply's path and hands the joined address to the URL launcher; a failure on the way becomes a
 * notice.
 */
#include "kit/forms/statement_parts.h"

#include "core/api.h"
#include "core/data.h"
#include "core/url_launcher.h"
#include "domain/statement_words.h"
#include "kit/forms/plain_table.h"
#include "kit/notice_host.h"
#include "kit/style_role.h"
#include "kit/theme.h"

namespace json = boost::json;

namespace statement_parts {

QColor toneInk(Tone tone) {
  if (tone == Tone::neutral) return theme::color(theme::ink);
  return theme::toneStrong(tone);
}

// A missing amount counts as zero for the colour, so no value and 0 are both faint, while 1 or -1
// gets full ink. A valid colour passed in wins even at zero.
PlainCell cellMoney(const kurus::Amount& kurus, QColor color, bool strong) {
  return PlainCell{statement_words::equationMoney(kurus),
                   color.isValid() ? color : theme::color(kurus.value_or(0) == 0 ? theme::faintInk : theme::ink),
                   strong, true, false};
}

PlainCell cellText(const QString& text, QColor color, bool strong) {
  return PlainCell{text, color.isValid() ? color : theme::color(theme::ink), strong, false, true};
}

PlainCell cellCount(std::int64_t count) {
  return PlainCell{.text = QString::number(count), .color = theme::color(theme::ink), .right = true};
}

Task<void> openStatementExcel(QWidget* context, Api& api, const json::object& body) {
  // The screen may be destroyed while the request runs. The pointer then reads null and the
  // notices are skipped, but the address is still opened.
  QPointer<QWidget> guard(context);
  Promise<void> done;
  const QString base = api.baseUrl();
  api.mutate(QStringLiteral("/statements/exports"), body, QStringLiteral("POST"))
      .then(nullptr, [guard, done, base](const Task<json::value>& reply) mutable {
        try {
          // A reply that is not the export, or a path of another kind than a text, opens
          // nothing: it is a failed read.
          const json::object record = api::recordOf(reply.get());
          const json::value& member = data::member(record, "path");
          if (!member.is_null() && !member.is_string()) throw api::unreadableReply();
          const QString path = data::textOf(member);
          // Strict parsing refuses a malformed address instead of repairing it; the scheme check
          // below also turns away a relative one.
          const QUrl url(base + path, QUrl::StrictMode);
          if (!url.isValid() || url.scheme().isEmpty()) throw api::failure(QStringLiteral("Excel bağlantısı açılamadı."));
          const bool opened = url_launcher::current().openUrl(url);
          if (!opened && guard) components::notice(guard, QStringLiteral("Excel bağlantısı açılamadı."), true);
        } catch (...) {
          if (guard) components::notice(guard, api::friendlyError(std::current_exception()), true);
        }
        // Stands after the catch so that success and failure both resolve the task; without it a
        // caller waiting on the task would never continue.
        done.resolve();
      });
  return done.task();
}

}  // namespace statement_parts
