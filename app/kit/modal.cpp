// Opening modal dialogs, the confirmation question and dialogs fitted to their content.
#include <QDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

#include "kit/buttons.h"
#include "kit/modal.h"
#include "kit/plain_text.h"
#include "kit/scrim_dialog.h"
#include "kit/theme.h"

namespace components {

namespace {

// The confirmation card over the scrim.
class ConfirmDialog : public ScrimDialog {
 public:
  ConfirmDialog(QWidget* window, const QString& title, const QString& message, const QString& action, bool danger)
      : ScrimDialog(window) {
    setObjectName(QStringLiteral("confirmDialog"));
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(24, 22, 20, 18);
    col->setSpacing(0);
    auto* titleLabel = makeLabel(title, theme::TextStyle::pageTitle, card());
    titleLabel->setObjectName(QStringLiteral("confirmTitle"));
    col->addWidget(titleLabel);
    col->addSpacing(12);
    auto* body = makeLabel(message, theme::TextStyle::body, card());
    body->setObjectName(QStringLiteral("confirmMessage"));
    body->setWordWrap(true);
    body->setMaximumWidth(420);
    body->setMinimumWidth(std::min(420, std::max(260, body->sizeHint().width())));
    col->addWidget(body);
    col->addSpacing(20);
    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch(1);
    cancel_ = makeCancelButton(card());
    cancel_->setObjectName(QStringLiteral("confirmCancel"));
    ok_ = makeButton(action, danger ? QStringLiteral("danger") : QStringLiteral("filled"), card());
    ok_->setObjectName(QStringLiteral("confirmAccept"));
    ok_->setDefault(true);
    buttons->addWidget(cancel_);
    buttons->addWidget(ok_);
    col->addLayout(buttons);
    connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(ok_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  }
  QPushButton* acceptButton() const { return ok_; }
  void showEvent(QShowEvent* e) override {
    ScrimDialog::showEvent(e);
    ok_->setFocus(Qt::OtherFocusReason);
  }

 private:
  QPushButton* cancel_;
  QPushButton* ok_;
};

// Resizes a window of fixed width to the height its content needs.
class HeightFitter : public QObject {
 public:
  explicit HeightFitter(QWidget* window) : QObject(window), window_(window) { window->installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) {
      QPointer<QWidget> guard(window_);
      // After the layout has taken in the change.
      QMetaObject::invokeMethod(
          this,
          [this, guard] {
            if (guard) fit();
          },
          Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  void fit() {
    QLayout* layout = window_->layout();
    if (!layout) return;
    layout->activate();
    const int w = window_->width();
    int h = layout->hasHeightForWidth() ? layout->totalHeightForWidth(w) : layout->totalSizeHint().height();
    h = std::clamp(h, window_->minimumHeight(), window_->maximumHeight());
    if (h != window_->height()) window_->resize(w, h);
  }
  QWidget* window_;
};

class ScrollFitsContent : public QObject {
 public:
  ScrollFitsContent(QScrollArea* scroll, int most)
      : QObject(scroll), scroll_(scroll), content_(scroll->widget()), most_(most) {
    if (content_) content_->installEventFilter(this);
    fit();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // While the scroll area is torn down its content still gets events; the area is no
    // longer a scroll area then (its type is read from the object, not the pointer).
    // (a new width wraps the content's lines anew)
    const bool resized = event->type() == QEvent::Resize && static_cast<QResizeEvent*>(event)->size().width() !=
                                                                static_cast<QResizeEvent*>(event)->oldSize().width();
    if ((event->type() == QEvent::LayoutRequest || resized) && watched == content_.data() &&
        qobject_cast<QScrollArea*>(parent()))
      fit();
    return QObject::eventFilter(watched, event);
  }

 private:
  void fit() {
    QWidget* content = content_;
    if (!content || scroll_->widget() != content) return;
    if (QLayout* layout = content->layout()) layout->activate();
    const int frame = 2 * scroll_->frameWidth();
    // Lines that wrap (help texts, sentences) at the content's width, not at the narrow width
    // their size hints guess, which counts them on more lines and leaves a blank band.
    const int wrapped = content->hasHeightForWidth() ? content->heightForWidth(content->width()) : -1;
    const int high = wrapped > 0 ? wrapped : content->sizeHint().height();
    scroll_->setFixedHeight(std::min(high + frame, most_));
  }
  QScrollArea* scroll_;
  QPointer<QWidget> content_;
  int most_;
};

}  // namespace

void fitScrollToContent(QScrollArea* scroll, int most) {
  if (scroll) new ScrollFitsContent(scroll, most);
}

void fitHeightToContent(QWidget* window) {
  if (!window) return;
  // HeightFitter has no meta-object of its own: findChild<HeightFitter*> would take any
  // child (the window's layout) for one.
  for (QObject* child : window->children())
    if (dynamic_cast<HeightFitter*>(child)) return;
  new HeightFitter(window);
}

Task<int> openModal(QDialog* dialog) {
  Promise<int> promise;
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setModal(true);
  QObject::connect(dialog, &QDialog::finished, dialog, [promise](int result) mutable { promise.resolve(result); });
  // A dialog destroyed without an answer (its window closed) answers "rejected". That
  // answer comes while the dialog is being destroyed: a continuation reads the dialog only
  // after it saw "accepted".
  QObject::connect(dialog, &QObject::destroyed, [promise]() mutable { promise.resolve(int(QDialog::Rejected)); });
  dimWindowBehind(dialog);
  shapeAsCard(dialog);
  dialog->open();
  return promise.task();
}

Task<bool> confirm(QWidget* context, const QString& title, const QString& message, const QString& action, bool danger) {
  QWidget* window = context ? context->window() : nullptr;
  return openModal(new ConfirmDialog(window, title, message, action, danger))
      .next(nullptr, [](const Task<int>& result) { return result.get() == QDialog::Accepted; });
}

}  // namespace components
