#include "statements/formats_window.h"

#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "books/book_window.h"
#include "masters/master_edit.h"
#include "platform/text_fields.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/qt_prompts.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/dialog_buttons.h"
#include "session/lookups.h"
#include "session/qt_pickers.h"
#include "session/reporte.h"
#include "session/session.h"
#include "session/workareas.h"
#include "session/workfolder.h"
#include "statements/formats.h"

namespace talmero::app {

FormatState& formatState() {
  static FormatState s;
  return s;
}

namespace {

int askFormat() { return ui().choose("Tipo de Formato", {"UNO", "DOS"}, "Seleccionar"); }

int currentFormat() { return formatState().WFB == 1 ? 1 : 2; }

// The accept button 111 closes the dialog only when the fields' checks pass.
void acceptWhenChecked(QDialog& d) {
  auto* ok = d.findChild<QPushButton*>("111");
  QObject::disconnect(ok, &QPushButton::clicked, &d, &QDialog::accept);
  QObject::connect(ok, &QPushButton::clicked, &d, [&d] {
    if (exitChecksPass(&d)) d.accept();
  });
}

QLineEdit* field(QDialog& d, const char* id, int width, bool upper) {
  auto* e = cp1252AsTyped(new QLineEdit(&d));
  e->setObjectName(id);
  e->setMaxLength(width);
  if (upper) upperAsTyped(e);
  return e;
}

}  // namespace

bool formatLineDialog(Record& rec, bool adding, const std::string& alias, const std::string& tag) {
  QDialog d;
  d.setObjectName("DatosFe");
  d.setWindowTitle("Formato de Balance");
  auto* form = new QFormLayout;
  QLineEdit* code = field(d, "121", 4, true);
  QLineEdit* name = field(d, "177", 40, false);
  QLineEdit* sbs = field(d, "122", 6, true);
  code->setText(qs(rec["cuenta"]));
  name->setText(qs(rec["nombre"]));
  sbs->setText(qs(rec["sbs"]));
  code->setEnabled(adding);
  form->addRow("Código :", code);
  form->addRow("Nombre :", name);
  form->addRow("SBS :", sbs);
  addAcceptCancel(&d, form, "Grabar");
  acceptWhenChecked(d);
  // Name and classification are typed only once there is a code.
  auto follow = [=] {
    const bool has = !trim(ss(code->text())).empty();
    name->setEnabled(has);
    sbs->setEnabled(has);
  };
  QObject::connect(code, &QLineEdit::textChanged, &d, follow);
  follow();
  if (adding)
    installExitCheck(code, [=] {
      const std::string key = upperEs(trim(ss(code->text())));
      return key.empty() || F_BUSCACTA(alias, tag, key);
    });
  if (d.exec() != QDialog::Accepted) return false;
  rec["cuenta"] = upperEs(trim(ss(code->text())));
  rec["nombre"] = ss(name->text());
  rec["sbs"] = upperEs(ss(sbs->text()));
  return true;
}

void EDITFB(ListWindow& w, bool adding) {
  const int format = currentFormat();
  const std::string alias = w.config().alias;
  MasterSpec spec;
  spec.keyField = "cuenta";
  spec.emptyKeyMessage = "Debe ingresar una Código para que el registro se valide";
  auto shown = std::make_shared<FormatLine>();
  auto line = [](const Record& rec) {
    return FormatLine{rec.at("cuenta"), rec.at("nombre"), rec.at("sbs"), rec.count("tc") ? rec.at("tc") : ""};
  };
  spec.dialog = [&, shown](Record& rec, bool add) {
    *shown = line(rec);
    return formatLineDialog(rec, add, alias, format == 1 ? "fb11" : "fb21");
  };
  editMaster(
      w, adding, spec,
      [format, shown, line](const Record& rec, bool add) { return saveFormatLine(format, *shown, line(rec), add); },
      [](DbfTable& t, const Record& rec) {
        t.set("cuenta", rec.at("cuenta"));
        t.set("nombre", rec.at("nombre"));
        t.set("tc", lineKind(rec.at("cuenta")));
        t.set("sbs", rec.at("sbs"));
      });
}

void DELFB(ListWindow& w) {
  const int format = currentFormat();
  DeleteSpec spec;
  spec.keyField = "cuenta";
  spec.descField = "nombre";
  spec.deleteDatabase = [format](const Record& rec) {
    deleteFormatLine(format, rec.at("cuenta"));
    return std::string();
  };
  masterDelete(w, spec);
}

void SEEKFB(ListWindow& w) {
  S().softSeek = true;
  auto v = ui().getValue("Código", "Buscar por", std::string(4, ' '));
  if (!v) return;
  w.seekValue(upperEs(leftChars(*v, 4)));
}

void LISTFB(ListWindow&, int format) {
  const std::string name = format == 1 ? "vkt_fb" : "vkt_fb2";
  // The format's name heads the printout and names its preview and PDF.
  REPORTE("icfba", workFile(name + ".dbf"), " ", " ", " ", workFile(name + ".dbf").string(), "1",
          {{"formato", format == 1 ? "UNO" : "DOS"}});
}

ListWindow* U_FB() {
  FormatState& st = formatState();
  st.WFB = askFormat();
  const int format = currentFormat();
  const std::string cache = format == 1 ? "vkt_fb" : "vkt_fb2";
  st.D_FB = format == 1 ? "FB" : "FB2";
  try {
    loadFormatCache(format);
    DbfTable& t = useWorkTable(cache, DbfMode::Shared, format == 1 ? "fb" : "fb2");
    t.setOrder(format == 1 ? "fb11" : "fb21");
    t.goTop();
  } catch (const DbfError& e) {
    ui().stop(e.what());
    return nullptr;
  }
  ListWindowConfig c;
  c.title = "FORMATO DE BALANCE";
  c.message = c.title;
  c.simpleTitle = c.title;
  c.alias = format == 1 ? "fb" : "fb2";
  c.variant = ListVariant::Master;
  c.columns = {textColumn("Código", "cuenta"), textColumn("Nombre", "nombre", 300), textColumn("SBS", "sbs")};
  c.printer = [format](ListWindow& w) { LISTFB(w, format); };
  c.edit = [](ListWindow& w, bool adding) { EDITFB(w, adding); };
  c.remove = [](ListWindow& w) { DELFB(w); };
  c.search = [](ListWindow& w) { SEEKFB(w); };
  c.objectName = QString::fromStdString("U_FB_" + std::to_string(format));
  return ListWindow::open(std::move(c));
}

void EDITPFB1(ListWindow& w) {
  DbfTable* t = w.table();
  if (!t) return;
  w.syncTableToBrowse();
  PickerSlots sl;
  sl.P_FB = std::string(30, ' ');
  if (t->eof() || t->str("bd") != "3") return;  // only posting accounts are linked
  const std::string tfb = formatState().TFB;
  const std::string cuenta = t->str("cuenta");
  sl.W_FB = t->str("bg");
  sl.P_FB = t->str("bgnom");

  QDialog d;
  d.setObjectName("SeleImp14");
  d.setWindowTitle("Enlace con el Formato");
  auto* body = new QVBoxLayout;
  auto* row = new QFormLayout;
  QLineEdit* code = field(d, "178", 4, true);
  code->setText(qs(sl.W_FB));
  auto* label = new QLabel(qs(sl.P_FB), &d);
  label->setObjectName("179");
  row->addRow("Formato :", code);
  row->addRow("", label);
  body->addLayout(row);
  for (const char* legend : {"A = Activos", "P = Pasivos y Patrimonio", "N = Naturaleza", "F = Función",
                             "R = Naturaleza y Funcion",
                             "El prefijo \"R\" se utiliza como un comodín para cuentas que se presentan en el "
                             "estado de resultado por Naturaleza y por Función"}) {
    auto* l = new QLabel(legend, &d);
    l->setWordWrap(true);
    body->addWidget(l);
  }
  auto* ok = new QPushButton("&Grabar", &d);
  ok->setObjectName("111");
  ok->setDefault(true);
  body->addWidget(ok, 0, Qt::AlignRight);
  d.setLayout(body);
  installExitCheck(code, [&] {
    const std::string typed = upperEs(trim(ss(code->text())));
    code->setText(qs(typed));
    if (typed.empty()) {
      label->clear();
      return true;
    }
    return HELPFB(code, label, tfb, sl);
  });
  QObject::connect(ok, &QPushButton::clicked, &d, [&d] {
    if (exitChecksPass(&d)) d.accept();
  });
  if (d.exec() == QDialog::Accepted) {
    const std::string link = upperEs(trim(ss(code->text())));
    saveAccountLink(tfb, cuenta, link);
    SELECT(w.config().alias);
    if (REC_LOCK()) {
      t->set("bg", link);
      t->unlockRecord();
    }
  }
  w.refresh();
}

void LISTPFB1(ListWindow&, const std::string& tfb) {
  REPORTE("icepc", accountLinksTablePath(), " ", " ", tfb == "1" ? "Formato Uno" : "Formato Dos",
          workFile("plan1").string(), "plan1");
}

ListWindow* A_PFB1() {
  FormatState& st = formatState();
  st.TFB = linkFormatFromAnswer(askFormat());
  try {
    CERRAR("vkt_plan2");
    fillAccountLinks(st.TFB);
    DbfTable& t = useWorkTable("vkt_plan2", DbfMode::Shared, "vkt_plan2");
    t.setOrder("plan1");
    t.goTop();
  } catch (const DbfError& e) {
    ui().stop(e.what());
    return nullptr;
  }
  ListWindowConfig c;
  c.title = "ENLACE CON EL PLAN DE CUENTAS";
  c.message = c.title;
  c.alias = "vkt_plan2";
  c.variant = ListVariant::Master;
  c.columns = {textColumn("Cuenta", "cuenta"),
               textColumn("Nombre de la Cuenta", "nombre", 260),
               ListColumn{"N", "", [](const DbfTable& t) {
                            const std::string bd = t.str("bd");
                            return std::string(bd == "1" ? "B" : bd == "2" ? "S" : "R");
                          }, "", false, 0},
               textColumn("T", "rnf"),
               textColumn("Formato", "bg"),
               textColumn("Descripción", "bgnom", 300)};
  const std::string tfb = st.TFB;
  c.printer = [tfb](ListWindow& w) { LISTPFB1(w, tfb); };
  c.edit = [](ListWindow& w, bool adding) {
    if (!adding) EDITPFB1(w);
  };
  c.installMasterKeys = false;  // Enter and double click edit; Insert and Delete do nothing
  c.enterAction = [](ListWindow& w) { EDITPFB1(w); };
  c.objectName = "A_PFB1";
  ListWindow* w = ListWindow::open(std::move(c));
  // Only Modificar: the bar has no Agregar.
  if (auto* bar = w->findChild<QToolBar*>("bar"))
    for (QAction* a : bar->actions())
      if (bar->widgetForAction(a) && bar->widgetForAction(a)->objectName() == "Agregar") a->setVisible(false);
  return w;
}

}  // namespace talmero::app
