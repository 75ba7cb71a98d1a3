#include "platform/style.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QMessageBox>
#include <QPointer>
#include <QProxyStyle>
#include <QScreen>
#include <QTimer>
#include <algorithm>

namespace talmero::app {

namespace {

// A popup laid over the field moves the rows under the pointer; a list below it does not.
class ProgramStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* ret) const override {
    if (hint == SH_ComboBox_Popup) return 0;
    return QProxyStyle::styleHint(hint, option, widget, ret);
  }
};

// A dialog narrower than its title has the title cut by the title bar: it is widened to the
// title in a bold face, with room for the bar's icon and buttons, within the screen. Message
// boxes fix their own size and are widened where they are made.
class TitleFit : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && !qobject_cast<QMessageBox*>(o))
      if (auto* d = qobject_cast<QDialog*>(o); d && !d->windowTitle().trimmed().isEmpty()) fitTitle(*d);
    return false;
  }
};

const char* const kShownAt = "talmeroShownAt";
quint64 g_shows = 0;

// A window of the program's own: not a menu, tooltip or the like.
bool ownWindow(const QWidget* w) {
  const Qt::WindowType t = w->windowType();
  return w->isWindow() && t != Qt::Popup && t != Qt::ToolTip && t != Qt::SplashScreen && t != Qt::Desktop;
}

// The window shown last before the one stamped `at` that is still on screen, but `self`.
QWidget* shownBefore(quint64 at, const QWidget* self) {
  QWidget* below = nullptr;
  quint64 belowAt = 0;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const quint64 shown = w->property(kShownAt).toULongLong();
    if (w != self && shown && shown < at && shown > belowAt && w->isVisible() && ownWindow(w)) {
      below = w;
      belowAt = shown;
    }
  }
  return below;
}

// A window that closes gives the keyboard to the window it opened, if it opened one (shown
// while it was up, or right after it closed, before the event loop goes on); when it opened
// none and the desktop leaves no window active, to the window it was opened over: a dialog's
// parent, or for a window of its own (a list window) or a dialog without a parent on screen
// the one shown last before it. Each window is stamped as it shows, so that the order of
// showing tells which came after which.
class KeyboardBack : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() == QEvent::Show && !e->spontaneous()) {  // not a window restored
      if (auto* w = qobject_cast<QWidget*>(o); w && ownWindow(w)) w->setProperty(kShownAt, ++g_shows);
      return false;
    }
    if (e->type() != QEvent::Hide) return false;
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || !w->isWindow()) return false;
    const quint64 since = w->property(kShownAt).toULongLong();
    QPointer<QWidget> back;
    if (auto* d = qobject_cast<QDialog*>(w)) {
      // A box raised while no window was active has no parent, and one made over a window
      // since hidden has none on screen: it gives the keyboard to the window shown last before
      // it that is still on screen.
      QWidget* over = d->parentWidget() ? d->parentWidget()->window() : nullptr;
      back = over && over->isVisible() ? over : shownBefore(since, w);
    } else {
      // Not a window minimised, nor one the program never showed, nor the program ending.
      if (e->spontaneous() || !since || !ownWindow(w) || QApplication::closingDown()) return false;
      back = shownBefore(since, w);
    }
    QTimer::singleShot(0, qApp, [since, back] {
      if (bringForwardShownSince(since)) return;
      if (!back || !back->isVisible() || !back->isEnabled() || QApplication::activeWindow()) return;
      if (QWidget* m = QApplication::activeModalWidget(); m && m != back) return;
      back->activateWindow();
    });
    return false;
  }
};

}  // namespace

quint64 windowShows() { return g_shows; }

bool bringForwardShownSince(quint64 since) {
  QWidget* newest = nullptr;
  quint64 newestAt = since;
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const quint64 at = w->property(kShownAt).toULongLong();
    if (at > newestAt && w->isVisible() && ownWindow(w)) {
      newest = w;
      newestAt = at;
    }
  }
  if (!newest) return false;
  // A modal dialog still waiting keeps the keyboard.
  if (QWidget* m = QApplication::activeModalWidget(); m && m != newest) return true;
  if (QApplication::activeWindow() != newest) {
    newest->raise();
    newest->activateWindow();
  }
  return true;
}

void installKeyboardBack() {
  static KeyboardBack* back = nullptr;
  if (!back) {
    back = new KeyboardBack(qApp);
    qApp->installEventFilter(back);
  }
}

QRect screenRoom(const QWidget& w) { return w.screen() ? w.screen()->availableGeometry() : screenRoom(); }

QRect screenRoom() {
  if (QScreen* sc = QGuiApplication::primaryScreen()) return sc->availableGeometry();
  return {0, 0, 1366, 768};
}

int openingHeight(const QWidget& w) { return std::max(screenRoom(w).height() - 68, 200); }

int titleWidth(const QWidget& w) {
  QFont bold = w.font();
  bold.setBold(true);
  return QFontMetrics(bold).horizontalAdvance(w.windowTitle()) + 130;
}

void fitTitle(QDialog& d) {
  const int need = std::min(titleWidth(d), screenRoom(d).width());
  if (d.width() < need) {
    d.setMinimumWidth(std::max(d.minimumWidth(), std::min(need, d.maximumWidth())));
    d.resize(std::min(need, d.maximumWidth()), d.height());
  }
}

void installProgramStyle() {
  if (!dynamic_cast<ProgramStyle*>(QApplication::style())) QApplication::setStyle(new ProgramStyle);
  static TitleFit* fit = nullptr;
  if (!fit) {
    fit = new TitleFit(qApp);
    qApp->installEventFilter(fit);
  }
  installKeyboardBack();
}

}  // namespace talmero::app
