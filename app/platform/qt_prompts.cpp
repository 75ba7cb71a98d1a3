#include "platform/qt_prompts.h"

#include "platform/style.h"
#include "platform/text_fields.h"
#include "session/alert.h"
#include "session/dialog_buttons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace talmero::app {

QWidget* boxParent() { return QApplication::activeWindow(); }

namespace {
// A message box fixes its size to its text; a spacer as wide as its title bar needs widens
// it so that the title shows whole too.
void widenToTitle(QMessageBox& m) {
  auto* grid = qobject_cast<QGridLayout*>(m.layout());
  if (!grid) return;
  grid->addItem(new QSpacerItem(titleWidth(m), 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0,
                1, grid->columnCount());
}

// A box of a copy that has no window on screen (one refused as it starts, while another copy
// of the program comes up): nothing of this copy lies under it, so it keeps above the windows
// of other programs, that copy's main window too, and asks for the keyboard.
void inFrontWhenAlone(QDialog& d) {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    const Qt::WindowType t = w->windowType();
    if (w != &d && w->isVisible() && t != Qt::Popup && t != Qt::ToolTip && t != Qt::SplashScreen) return;
  }
  d.setWindowFlag(Qt::WindowStaysOnTopHint);
  QTimer::singleShot(0, &d, [&d] {
    d.raise();
    d.activateWindow();
  });
}

void box(QMessageBox::Icon icon, const std::string& text, const std::string& title,
         const char* defaultTitle) {
  QMessageBox m(icon, qs(title.empty() ? std::string(defaultTitle) : title), qs(text),
                QMessageBox::Ok, boxParent());
  widenToTitle(m);
  inFrontWhenAlone(m);
  m.exec();
}

bool question(const std::string& text, const std::string& title, bool defaultYes) {
  QMessageBox m(QMessageBox::Question, qs(title.empty() ? std::string("Seleccione una Opcion") : title),
                qs(text), QMessageBox::NoButton, boxParent());
  QPushButton* yes = m.addButton("&Sí", QMessageBox::YesRole);
  QPushButton* no = m.addButton("&No", QMessageBox::NoRole);
  m.setDefaultButton(defaultYes ? yes : no);
  m.setEscapeButton(no);
  widenToTitle(m);
  inFrontWhenAlone(m);
  m.exec();
  return m.clickedButton() == yes;
}
}  // namespace

void QtPrompts::info(const std::string& t, const std::string& ti) { box(QMessageBox::Information, t, ti, "Información"); }
void QtPrompts::warning(const std::string& t, const std::string& ti) { box(QMessageBox::Warning, t, ti, "Alert"); }
void QtPrompts::stop(const std::string& t, const std::string& ti) { box(QMessageBox::Critical, t, ti, "Stop"); }
void QtPrompts::alert(const std::string& t, const std::string& ti) { box(QMessageBox::Warning, t, ti, "Atención"); }
bool QtPrompts::yesNo(const std::string& t, const std::string& ti) { return question(t, ti, true); }
bool QtPrompts::noYes(const std::string& t, const std::string& ti) { return question(t, ti, false); }

int QtPrompts::choose(const std::string& text, const std::vector<std::string>& options,
                      const std::string& title) {
  QStringList opts;
  for (const auto& o : options) opts << qs(o);
  return ALERT(qs(text), opts, qs(title.empty() ? std::string("Attention") : title));
}

std::optional<std::string> QtPrompts::getValue(const std::string& text, const std::string& title,
                                               const std::string& initial, int length) {
  // The program's own small dialog: its buttons pressed by their Alt letters, Enter accepts.
  QDialog d(boxParent());
  d.setObjectName("inputBox");
  d.setWindowTitle(qs(title));
  auto* body = new QVBoxLayout;
  auto* label = new QLabel(qs(text));
  auto* e = cp1252AsTyped(new QLineEdit(qs(initial)));
  e->setObjectName("valor");
  label->setBuddy(e);
  body->addWidget(label);
  body->addWidget(e);
  if (length > 0) {
    // Wide enough to show such an input whole (a path of upper-case letters).
    e->setMaxLength(length);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(length, QChar('M'))) * 2 / 3);
  }
  addAcceptCancel(&d, body, "&Aceptar");
  e->setFocus();
  if (d.exec() != QDialog::Accepted) return std::nullopt;
  return ss(e->text());
}

namespace {
void showNote(QWidget* over, const std::string& text, const std::string& title, int msec) {
  // Owned by the window beneath every dialog, so that a note outlives the dialog it ends.
  QWidget* parent = over;
  while (parent && parent->parentWidget()) parent = parent->parentWidget()->window();
  QLabel* note = new QLabel(qs(text), parent, Qt::ToolTip);
  note->setObjectName("note");
  note->setWindowTitle(qs(title));
  note->setMargin(24);
  QFont f = note->font();
  f.setPointSizeF(f.pointSizeF() * 1.3);
  note->setFont(f);
  note->adjustSize();
  // Centred on the window it belongs to (or on the screen).
  const QRect area = over ? over->window()->frameGeometry() : screenRoom(*note);
  if (area.isValid()) note->move(area.center() - note->rect().center());
  note->show();
  QApplication::processEvents();
  QTimer::singleShot(msec, note, &QObject::deleteLater);
}
}  // namespace

void QtPrompts::progress(const std::string& text, const std::string& title) {
  showNote(boxParent(), text, title, 1000);
}

void QtPrompts::timedNote(const std::string& text, int seconds) {
  showNote(boxParent(), text, "", seconds * 1000);
}

bool QtPrompts::dialog(const std::string& name) {
  auto it = dialogs_.find(name);
  return it == dialogs_.end() ? false : it->second();
}

void QtPrompts::registerDialog(const std::string& name, std::function<bool()> opener) {
  dialogs_[name] = std::move(opener);
}

}  // namespace talmero::app
