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
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/prompts.h"
#include "platform/qt_prompts.h"
#include "platform/text.h"
#include "session/companies.h"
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
    auto* ok = new QPushButton("Grabar", this);
    ok->setObjectName("111");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancelar", this);
    cancel->setObjectName("112");
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    auto* lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    des_->setFocus();
  }
  std::string des() const { return ss(des_->text()); }
  std::string servidor() const { return ss(servidor_->text()); }
  std::string datos() const { return ss(datos_->text()); }

 private:
  QLineEdit* addEdit(const char* id, int width, bool upper) {
    auto* e = new QLineEdit(this);
    e->setObjectName(id);
    e->setMaxLength(width);
    e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QString(width, QChar('M'))) * 2 / 3);
    if (upper) {
      connect(e, &QLineEdit::textEdited, e, [e](const QString& t) {
        const QString up = qs(upperEs(ss(t)));
        if (up == t) return;
        const int pos = e->cursorPosition();
        e->setText(up);
        e->setCursorPosition(pos);
      });
    }
    return e;
  }
  QLineEdit *des_, *servidor_, *datos_;
};

// Enter, Insert and Delete of the browse, and its double click.
class ListKeys : public QObject {
 public:
  ListKeys(ListWindow* w, MainWindow* mainWindow) : QObject(w), w_(w), main_(mainWindow) {}
  bool eventFilter(QObject* o, QEvent* e) override {
    if (e->type() != QEvent::KeyPress) return false;
    const int key = static_cast<QKeyEvent*>(e)->key();
    QPointer<ListWindow> w = w_;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      openCompanyFromList(*w, main_);
    } else if (key == Qt::Key_Insert) {
      EDITEMP(*w, true);
    } else if (key == Qt::Key_Delete) {
      DELEMP(*w);
    } else {
      return false;
    }
    if (w) w->refresh();
    return true;
  }

 private:
  ListWindow* w_;
  MainWindow* main_;
};

}  // namespace

ListWindow* U_RUTA22(MainWindow* mainWindow) { return U_RUTA(mainWindow); }

ListWindow* U_RUTA(MainWindow* mainWindow) {
  std::shared_ptr<DbfTable> table;
  try {
    table = DbfTable::open(registryPath(), DbfMode::Shared, "emp");
  } catch (const DbfError& e) {
    ui().stop(std::string("No se pudo abrir el registro de empresas: ") + e.what());
    return nullptr;
  }
  table->goTop();
  ListWindowConfig c;
  c.title = "EMPRESAS";
  c.message = " Empresas ";
  c.simpleTitle = "EMPRESAS";
  c.objectName = "EMPRESAS";
  c.table = table;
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
  c.installMasterKeys = false;
  c.closeTableOnExit = true;  // the list's own handle; the registry "emp" stays open
  ListWindow* w = ListWindow::open(std::move(c));
  // No Modificar: existing rows are not edited.
  for (QToolButton* b : w->findChildren<QToolButton*>())
    if (b->text().startsWith("Modif")) b->hide();
  // Unlike the other lists it has a close box, which closes it like Salir.
  w->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                    Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
  w->showMaximized();
  auto* keys = new ListKeys(w, mainWindow);
  w->browse()->installEventFilter(keys);
  QObject::connect(w->browse(), &QTableView::doubleClicked, w, [w, mainWindow] {
    openCompanyFromList(*w, mainWindow);
  });
  w->browse()->setFocus();
  return w;
}

void openCompanyFromList(ListWindow& list, MainWindow* mainWindow) {
  QPointer<ListWindow> w = &list;
  list.syncTableToBrowse();
  if (list.table().eof()) return;
  const long recno = list.table().recno();
  if (!SELECT("emp")) openRegistry();
  DbfTable* emp = currentArea();
  emp->refresh();
  if (!emp->goTo(recno) || emp->deleted()) return;
  companyHooks().closeList = [w] {
    if (w) w->closeList();
  };
  companyHooks().paintName = [mainWindow] { U_NOMBRE(mainWindow ? mainWindow : OWND()); };
  SELEEMP(true);
  companyHooks().closeList = nullptr;
  if (w) w->closeList();  // the list closes also after a refused or new-company opening
}

void EDITEMP(ListWindow& w, bool adding) {
  DbfTable& t = w.table();
  w.syncTableToBrowse();
  const long remembered = t.recno();
  RouteDialog dlg(&w);
  if (dlg.exec() == QDialog::Accepted) {
    const long added = addCompany(dlg.des(), dlg.servidor(), dlg.datos());
    t.refresh();
    if (added > 0) t.goTo(added);
    else if (!t.goTo(remembered)) t.goBottom(), t.skip();
  } else {
    t.refresh();
    if (!t.goTo(remembered)) t.goBottom(), t.skip();
  }
  w.refresh();
}

void DELEMP(ListWindow& w) {
  DbfTable& t = w.table();
  w.syncTableToBrowse();
  if (t.eof()) return;
  const std::string question =
      "Atención:\n¿ Está seguro de querer borrar esta Empresa ?\n\n" + t.str("des");
  if (!ui().yesNo(question, " ")) return;
  if (deleteCompany(t.recno())) {
    t.refresh();
    w.moveUp();
  }
  w.refresh();
}

void SEEKEMP(ListWindow& w) {
  S().softSeek = true;
  auto input = ui().getValue("Empresa", "Buscar por", std::string(20, ' '));
  if (!input) return;
  seekCompany(w.table(), *input);
  w.syncBrowseToTable();
  w.refresh();
}

void LISTEMP(ListWindow& w) {
  REPORTE("utsce", registryPath(), " ", " ", " ");
  SELECT("emp");
}

}  // namespace talmero::app
