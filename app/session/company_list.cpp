#include "session/company_list.h"

#include <QDialog>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/prompts.h"
#include "platform/text_fields.h"
#include "platform/qt_prompts.h"
#include "platform/text.h"
#include "session/companies.h"
#include "session/company_dialog.h"
#include "session/dialog_buttons.h"
#include "session/company.h"
#include "session/listwindow.h"
#include "session/mainwindow.h"
#include "session/menu.h"
#include "session/registry.h"
#include "session/reporte.h"
#include "session/session.h"
#include "session/workareas.h"

namespace talmero::app {

namespace {

// "DatosRuta": the three values of a new registry row.
class RouteDialog : public QDialog {
 public:
  RouteDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("DatosRuta");
    setWindowTitle("Empresa");
    des_ = addEdit("121", 30, true);
    servidor_ = addEdit("174", 50, false);
    datos_ = addEdit("122", 20, true);
    auto* form = new QFormLayout;
    form->addRow("Empresa", des_);
    form->addRow("Servidor / Ruta", servidor_);
    form->addRow("Base de Datos", datos_);
    addAcceptCancel(this, form, "Grabar");
    des_->setFocus();
  }
  std::string des() const { return ss(des_->text()); }
  std::string servidor() const { return ss(servidor_->text()); }
  std::string datos() const { return ss(datos_->text()); }

 private:
  QLineEdit* addEdit(const char* id, int width, bool upper) {
    auto* e = cp1252AsTyped(new QLineEdit(this));
    e->setObjectName(id);
    e->setMaxLength(width);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(width, QChar('M'))) * 2 / 3);
    if (upper) upperAsTyped(e);
    return e;
  }
  QLineEdit *des_, *servidor_, *datos_;
};

// Insert and Delete of the browse, and the close box that closes the list like Salir.
class ListKeys : public QObject {
 public:
  explicit ListKeys(ListWindow* w) : QObject(w), w_(w) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (o == w_ && e->type() == QEvent::Close) {
      if (closing_) return false;
      closing_ = true;
      w_->closeList();
      return true;
    }
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Insert) {
      w_->syncTableToBrowse();
      EDITEMP(*w_, true);
    } else if (key == Qt::Key_Delete) {
      w_->syncTableToBrowse();
      DELEMP(*w_);
    } else {
      return false;
    }
    w_->refresh();
    return true;
  }

 private:
  ListWindow* w_;
  bool closing_ = false;
};

}  // namespace

ListWindow* U_RUTA22(MainWindow* mainWindow) { return U_RUTA(mainWindow); }

ListWindow* U_RUTA(MainWindow* mainWindow) {
  try {
    if (!SELECT("emp")) openRegistry();
  } catch (const DbfError& e) {
    ui().stop(std::string("No se pudo abrir el registro de empresas: ") + e.what());
    return nullptr;
  }
  currentArea()->refresh();
  currentArea()->goTop();
  ListWindowConfig c;
  c.title = "EMPRESAS";
  c.message = " Empresas ";
  c.simpleTitle = "EMPRESAS";
  c.objectName = "EMPRESAS";
  c.alias = "emp";
  c.variant = ListVariant::Master;
  c.columns = {{"Empresa", "des", {}, "", false, 0},
               {"Servidor / Ruta", "servidor", {}, "", false, 0},
               {"Base de Datos", "datos", {}, "", false, 0}};
  c.printer = [](ListWindow& w) { LISTEMP(w); };
  c.edit = [](ListWindow& w, bool adding) {
    if (adding) EDITEMP(w, true);  // rows are never edited, only added
  };
  c.remove = [](ListWindow& w) { DELEMP(w); };
  c.search = [](ListWindow& w) { SEEKEMP(w); };
  c.searchLabel = "Empresa";
  c.searchWidth = 20;
  // Enter and double click open the company; Insert and Delete are installed below.
  c.installMasterKeys = false;
  c.enterAction = [mainWindow](ListWindow& w) { openCompanyFromList(w, mainWindow); };
  c.closeTableOnExit = false;  // the registry stays open
  c.closeBox = true;            // unlike the other lists; set before the window is shown
  ListWindow* w = ListWindow::open(std::move(c));
  // No Modificar: existing rows are not edited.
  if (auto* bar = w->findChild<QToolBar*>("bar"))
    for (QAction* a : bar->actions())
      if (QWidget* b = bar->widgetForAction(a); b && b->objectName() == "Modificar") a->setVisible(false);
  auto* keys = new ListKeys(w);
  w->installEventFilter(keys);
  w->browse()->installEventFilter(keys);
  w->browse()->setFocus();
  return w;
}

void openCompanyFromList(ListWindow& list, MainWindow* mainWindow) {
  QPointer<ListWindow> w = &list;
  list.syncTableToBrowse();
  DbfTable* emp = list.table();
  if (!emp || emp->eof()) return;
  SELECT("emp");
  companyHooks().closeList = [w] {
    if (w) w->closeList();
  };
  SELEEMP(true);
  companyHooks().closeList = nullptr;
  if (w) w->closeList();  // the list closes also after a refused or new-company opening
}

void EDITEMP(ListWindow& w, bool adding) {
  w.syncTableToBrowse();
  const long remembered = w.table() && !w.table()->eof() ? w.table()->recno() : 0;
  RouteDialog dlg(&w);
  long added = 0;
  if (dlg.exec() == QDialog::Accepted) added = addCompany(dlg.des(), dlg.servidor(), dlg.datos());
  if (DbfTable* t = w.table()) {
    t->refresh();
    if (!t->goTo(added > 0 ? added : remembered)) {
      t->goBottom();
      t->skip();
    }
  }
  w.refresh();
}

void DELEMP(ListWindow& w) {
  w.syncTableToBrowse();
  DbfTable* t = w.table();
  if (!t || t->eof()) return;
  const std::string question =
      "Atención:\n¿ Está seguro de querer borrar esta Empresa ?\n\n" + t->str("des");
  if (!ui().yesNo(question, " ")) return;
  deleteCompany(t->recno());
  // The row above the deleted one is current, as after any deletion from a list.
  w.moveUp();
  t->refresh();
  w.refresh();
}

void SEEKEMP(ListWindow& w) {
  S().softSeek = true;
  auto input = ui().getValue("Empresa", "Buscar por", std::string(20, ' '));
  if (!input) return;
  if (DbfTable* t = w.table()) seekCompany(*t, *input);
  w.syncBrowseToTable();
  w.refresh();
}

void LISTEMP(ListWindow& w) {
  REPORTE("utsce", registryPath(), " ", " ", " ");
  SELECT("emp");
}

}  // namespace talmero::app
