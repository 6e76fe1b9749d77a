// Outside text shown as plain text.
#include <QApplication>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QToolTip>

#include "kit/plain_text.h"

namespace components {

using theme::TextStyle;

// The format is set before the text, so the text is not first examined for markup.
QLabel* makeLabel(const QString& text, TextStyle style, QWidget* parent, QColor color) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  theme::applyTextStyle(label, style, color);
  return label;
}

QString plainToolTip(const QString& text) {
  if (text.isEmpty()) return QString();
  // Forced rich text with every character escaped: outside text never becomes markup.
  QString escaped = text.toHtmlEscaped();
  // Line breaks become tags only after the escaping, which would otherwise turn those tags into
  // visible text.
  escaped.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
  return QStringLiteral("<qt>") + escaped + QStringLiteral("</qt>");
}

namespace {

// Sees the events of every object once installed on the application. Polish reaches a widget
// before it is first shown, early enough to settle a label's format; a tooltip request is answered
// here in place of the widget.
class PlainTextGuard final : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The cast below is valid only for widgets, and an application filter also gets events of
    // other objects.
    if (!watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Polish) {
      // The toolkit's own tooltip window shows what plainToolTip made; it keeps its format.
      auto* label = qobject_cast<QLabel*>(widget);
      if (label && label->textFormat() == Qt::AutoText && label->window()->windowType() != Qt::ToolTip)
        label->setTextFormat(Qt::PlainText);
    } else if (event->type() == QEvent::ToolTip) {
      const QString tip = widget->toolTip();
      // A tip that already opens with the tag is left alone, since escaping it twice would show
      // its tags as text.
      if (tip.isEmpty() || tip.startsWith(QLatin1String("<qt>"))) return false;
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), plainToolTip(tip), widget, QRect(),
                         widget->toolTipDuration());
      // Consumes the event, so the widget does not show the unescaped tip as well.
      return true;
    }
    return false;
  }
};

}  // namespace

void installPlainTextGuard(QApplication& app) {
  static const char* const kInstalled = "velmoraPlainTextGuard";
  // The mark sits on the application, so a second call adds no second filter.
  if (app.property(kInstalled).toBool()) return;
  app.setProperty(kInstalled, true);
  app.installEventFilter(new PlainTextGuard(&app));
}

}  // namespace components
