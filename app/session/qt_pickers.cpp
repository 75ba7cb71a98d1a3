#include "session/qt_pickers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/dates.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/qt_prompts.h"
#include "platform/text.h"
#include "session/dbfmodel.h"

namespace talmero::app {

namespace {

const char* kPassed = "talmeroPassedText";
const char* kShown = "talmeroShownText";

// The list dialog "Selecion de Registros".
class PickDialog : public QDialog {
 public:
  PickDialog(DbfTable& list, const PickList& spec)
      : QDialog(QApplication::activeWindow()), list_(list), search_(list, spec) {
    setObjectName("pickList");
    setWindowTitle(QString::fromStdString(spec.title));
    setModal(true);
    std::vector<ModelColumn> cols;
    for (const auto& c : spec.columns) {
      std::string f = c.field;
      cols.push_back({QString::fromStdString(c.caption),
                      [f](const DbfTable& t) { return QString::fromStdString(t.str(f)); }, false, c.width});
    }
    model_ = new DbfTableModel([&list] { return &list; }, cols, this);
    view_ = new QTableView(this);
    view_->setObjectName("browse");
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    view_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    for (size_t i = 0; i < cols.size(); ++i) view_->setColumnWidth(static_cast<int>(i), cols[i].width);
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->installEventFilter(this);
    connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex&) { pick(); });
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(4, 4, 4, 4);
    lay->addWidget(view_);
    // 19 text rows by 85 text columns.
    resize(fontMetrics().averageCharWidth() * 85, fontMetrics().height() * 19);
    if (model_->rowCount() > 0) view_->setCurrentIndex(model_->index(0, 0));
    view_->setFocus();
  }

  const std::string& searchText() const { return search_.text(); }
  QTableView* view() const { return view_; }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == view_ && e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
          pick();
          return true;
        case Qt::Key_Escape:
          reject();
          return true;
        case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_PageUp: case Qt::Key_PageDown:
        case Qt::Key_Home: case Qt::Key_End: case Qt::Key_Left: case Qt::Key_Right:
        case Qt::Key_Tab: case Qt::Key_Backtab:
          return false;
        default:
          break;
      }
      QString t = k->text();
      if (!t.isEmpty()) {
        for (QChar ch : t) search_.type(ch.unicode());
        showTablePosition();
        return true;
      }
      return true;  // the search text cannot be shortened; other keys do nothing
    }
    return QDialog::eventFilter(o, e);
  }

 private:
  void showTablePosition() {
    int row = list_.eof() ? -1 : model_->rowOf(list_.recno());
    if (row < 0) {
      view_->selectionModel()->clearSelection();
      view_->setCurrentIndex(QModelIndex());
    } else {
      view_->setCurrentIndex(model_->index(row, 0));
      view_->scrollTo(model_->index(row, 0));
    }
    view_->viewport()->update();
  }
  void pick() {
    QModelIndex cur = view_->currentIndex();
    model_->position(cur.isValid() ? cur.row() : -1);
    accept();
  }
  DbfTable& list_;
  PickSearch search_;
  DbfTableModel* model_ = nullptr;
  QTableView* view_ = nullptr;
};

// Set while a refused field takes the focus back: the field it comes from was only entered
// on the way, not left by the person, so its own check does not run.
bool refocusing = false;

// The exit check of one field.
class ExitCheck : public QObject {
 public:
  ExitCheck(QLineEdit* field, std::function<bool()> check, bool always)
      : QObject(field), field_(field), check_(std::move(check)), always_(always) {
    setObjectName("talmeroExitCheck");
    field->installEventFilter(this);
    if (field->isVisible()) field->setProperty(kShown, field->text());
  }
  bool run() {
    bool ok = check_();
    field_->setProperty(kPassed, ok ? QVariant(field_->text()) : QVariant());
    return ok;
  }
  bool passed() const {
    QVariant v = field_->property(kPassed);
    return v.isValid() && v.toString() == field_->text();
  }
  QLineEdit* field() const { return field_; }
  void chain(std::function<bool()> next, bool always) {
    check_ = [first = std::move(check_), next = std::move(next)] { return first() && next(); };
    always_ = always_ || always;
  }
  // The text differs from the one shown when the window opened, or the check runs at every
  // accept; or the field has the focus or is being left.
  bool concerned() const {
    if (always_ || leaving_ || field_->window()->focusWidget() == field_) return true;
    QVariant shown = field_->property(kShown);
    return !shown.isValid() || shown.toString() != field_->text();
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == field_ && e->type() == QEvent::Show && !field_->property(kShown).isValid())
      field_->setProperty(kShown, field_->text());
    if (o == field_ && e->type() == QEvent::FocusOut) {
      auto reason = static_cast<QFocusEvent*>(e)->reason();
      if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && !running_ && !refocusing) {
        leaving_ = true;
        QTimer::singleShot(0, this, [this] { deferred(); });
      }
    }
    return QObject::eventFilter(o, e);
  }

 private:
  void deferred() {
    leaving_ = false;
    QWidget* win = field_->window();
    if (!win->isVisible() || !field_->isEnabled()) return;
    QWidget* now = QApplication::focusWidget();
    if (now == field_) return;
    if (now && now->property("skipsExitChecks").toBool()) return;
    running_ = true;
    bool ok = run();
    running_ = false;
    if (!ok && win->isVisible()) {
      refocusing = true;
      field_->setFocus(Qt::OtherFocusReason);
      refocusing = false;
      field_->selectAll();
    }
  }
  QPointer<QLineEdit> field_;
  std::function<bool()> check_;
  bool always_ = false;
  bool running_ = false;
  bool leaving_ = false;
};

}  // namespace

void installExitCheck(QLineEdit* field, std::function<bool()> check, bool atEveryAccept) {
  // One check per field: a further one runs after those installed before it, once they pass.
  if (auto* c = field->findChild<ExitCheck*>("talmeroExitCheck", Qt::FindDirectChildrenOnly)) {
    c->chain(std::move(check), atEveryAccept);
    return;
  }
  new ExitCheck(field, std::move(check), atEveryAccept);
}

void installDateCheck(QLineEdit* e) {
  // Every key lands as typed: an input mask would drop a letter without a word.
  e->setInputMask(QString());
  installExitCheck(e, [e] {
    const std::string typed = e->text().toStdString();
    const std::optional<Date> d = Date::parse(typed);
    if (!d) {
      ui().warning(typedDateRefusal(typed), "Alert");
      return false;
    }
    const QString shown = QString::fromStdString(d->toString());
    if (!d->isEmpty() && e->text() != shown) e->setText(shown);
    return true;
  });
}

namespace {
bool checksPass(QWidget* window, bool editedOnly) {
  for (ExitCheck* c : window->findChildren<ExitCheck*>("talmeroExitCheck")) {
    if (!c->field() || !c->field()->isEnabled() || c->passed()) continue;
    if (editedOnly && !c->concerned()) continue;
    if (!c->run()) {
      c->field()->setFocus(Qt::OtherFocusReason);
      return false;
    }
  }
  return true;
}
}  // namespace

bool exitChecksPass(QWidget* window) { return checksPass(window, false); }
bool editedChecksPass(QWidget* window) { return checksPass(window, true); }

void installListDialog() {
  setListChooser([](DbfTable& list, const PickList& spec) {
    PickDialog d(list, spec);
    return d.exec() == QDialog::Accepted;
  });
}

namespace {
bool finish(const PickResult& r, QLineEdit* code, QLabel* label) {
  if (r.chosen && code) code->setText(QString::fromStdString(r.fieldText));
  if (label && (r.accepted || r.chosen)) label->setText(QString::fromStdString(r.description));
  return r.accepted;
}
std::string text(QLineEdit* e) { return e ? e->text().toStdString() : std::string(); }
}  // namespace

bool HELPPLAN(QLineEdit* code, QLabel* label, const std::string& mode, const std::string& slot,
              PickerSlots& sl) {
  return finish(talmero::HELPPLAN(text(code), mode, slot, sl), code, label);
}
bool HELPPLAN2(QLineEdit* code, const std::string& slot, PickerSlots& sl) {
  return finish(talmero::HELPPLAN2(text(code), slot, sl), code, nullptr);
}
bool HELPRUCN(QLineEdit* code, QLabel* label, PickerSlots& sl) {
  return finish(talmero::HELPRUCN(text(code), sl), code, label);
}
bool HELPRUCM(QLineEdit* code, QLabel* label, QLineEdit* dueDate, PickerSlots& sl) {
  bool due = false;
  bool ok = finish(talmero::HELPRUCM(text(code), sl, &due), code, label);
  if (due && dueDate) dueDate->setText(QString::fromStdString(sl.WFECHAV.toString()));
  return ok;
}
bool HELPRUC(QLineEdit* code, QLabel* label, PickerSlots& sl) {
  return finish(talmero::HELPRUC(text(code), sl), code, label);
}
bool HELPTO(QLineEdit* code, QLabel* label, PickerSlots& sl) {
  return finish(talmero::HELPTO(text(code), sl), code, label);
}
bool HELPTO2(QLineEdit* code, const std::string& slot, PickerSlots& sl) {
  return finish(talmero::HELPTO2(text(code), slot, sl), code, nullptr);
}
bool HELPFB(QLineEdit* code, QLabel* label, const std::string& format, PickerSlots& sl) {
  return finish(talmero::HELPFB(text(code), format, sl), code, label);
}
bool HELPTD(QLineEdit* code, QLabel* label, PickerSlots& sl) {
  return finish(talmero::HELPTD(text(code), sl), code, label);
}
bool HELPTD2(QLineEdit* code, PickerSlots& sl) {
  return finish(talmero::HELPTD2(text(code), sl), code, nullptr);
}

}  // namespace talmero::app
