// Chart of accounts: list window, record dialog DATOSPLAN, delete, search and printout.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

#include "masters/master_window.h"
#include "masters/masters.h"
#include "platform/dbf.h"
#include "posting/entry_fields.h"
#include "session/listwindow.h"

namespace talmero::app {

namespace {

// One radio choice: the button's control id, which is also its QButtonGroup id, its caption, and
// the one-character code it stands for in the account record.
struct Choice {
  int id;
  const char* caption;
  const char* value;
};

const std::vector<Choice> kLevels = {{191, "Balance", "1"}, {192, "Sub-Cuenta", "2"}, {193, "Registro", "3"}};
const std::vector<Choice> kTypes = {{185, "Activo", "A"},     {186, "Pasivo", "P"},     {187, "Resultado", "R"},
                                    {188, "Naturaleza", "N"}, {189, "Función", "F"},    {190, "Orden", "O"},
                                    {120, "Mayor", " "}};
// The first entry of each table is also the fallback answer of chosen, so for analysis that
// fallback is " ", Sin Análisis.
const std::vector<Choice> kAnalysis = {
    {180, "Sin Análisis", " "}, {181, "Sólo Detalle", "D"}, {182, "Cuenta de Banco", "B"}, {183, "Por Documentos", "S"}};

// A radio group in its titled box; the button of `value` starts checked.
QButtonGroup* radioBox(QDialog* d, QBoxLayout* row, int boxId, const QString& title,
                       const std::vector<Choice>& choices, const std::string& value) {
  auto* box = new QGroupBox(title);
  box->setObjectName(QString::number(boxId));
  auto* lay = new QVBoxLayout(box);
  auto* group = new QButtonGroup(d);
  for (const Choice& c : choices) {
    auto* b = new QRadioButton(QString::fromUtf8(c.caption));
    b->setObjectName(QString::number(c.id));
    // A stored value that matches no choice leaves every button of the group unchecked. For
    // example, a blank bd on a new record checks no level.
    b->setChecked(value == c.value);
    group->addButton(b, c.id);
    lay->addWidget(b);
  }
  row->addWidget(box, 0, Qt::AlignTop);
  return group;
}

// Maps the checked button back to its code. When nothing is checked, checkedId is -1, so the first
// choice's code is answered: "1", "A" or " ".
std::string chosen(const QButtonGroup* group, const std::vector<Choice>& choices) {
  for (const Choice& c : choices)
    if (group->checkedId() == c.id) return c.value;
  return choices.front().value;
}

void setEnabled(const QButtonGroup* group, bool on) {
  for (QAbstractButton* b : group->buttons()) b->setEnabled(on);
}

// Builds the Account by aggregate order: cuenta, cuenta2, nombre, bd, rnf, cta, tdebe, thaber, sd,
// bmoneda. A field the record lacks comes through as "".
Account fromRecord(const Record& r) {
  return {recordField(r, "cuenta"), recordField(r, "cuenta2"), recordField(r, "nombre"), recordField(r, "bd"),   recordField(r, "rnf"),
          recordField(r, "cta"),    recordField(r, "tdebe"),   recordField(r, "thaber"), recordField(r, "sd"),   recordField(r, "bmoneda")};
}

// Writes back the same ten fields that fromRecord reads, so a record survives a round trip
// unchanged.
void toRecord(const Account& a, Record& r) {
  r["cuenta"] = a.cuenta;
  r["cuenta2"] = a.cuenta2;
  r["nombre"] = a.nombre;
  r["bd"] = a.bd;
  r["rnf"] = a.rnf;
  r["cta"] = a.cta;
  r["tdebe"] = a.tdebe;
  r["thaber"] = a.thaber;
  r["sd"] = a.sd;
  r["bmoneda"] = a.bmoneda;
}

}  // namespace

QDialog* makeAccountDialog(Account& a, bool adding, QWidget* parent) {
  auto* d = new QDialog(parent);
  d->setObjectName("DATOSPLAN");
  d->setWindowTitle(" ");
    // The slots live on the heap because the exit checks hold the pointer past this function. The
    // connection below frees them when the dialog is destroyed.
    auto* pick = new PickerSlots;  // W_PLAN/P_TEXTO and W_PLAN2/P_TEXTO2 of the transfer accounts
  QObject::connect(d, &QObject::destroyed, [pick] { delete pick; });
  pick->W_PLAN = a.tdebe;
  pick->W_PLAN2 = a.thaber;
  pick->P_TEXTO = cachedAccountName(a.tdebe);
  pick->P_TEXTO2 = cachedAccountName(a.thaber);
  // The controls are filled from `shown`, whereas the picker slots and the name labels above come
  // from `a` directly.
  const Account shown = accountShown(a);

  auto* g = new QGridLayout;
  QLineEdit* code = addField(g, "173", "Cuenta Contable", 0, 0, 10);
  code->setText(qs(shown.cuenta));
  auto* name = new QLineEdit(qs(shown.nombre));
  name->setObjectName("177");
  name->setMaxLength(30);
  cp1252AsTyped(name);
  g->addWidget(name, 0, 2);

  // The three groups side by side keep the dialog within a small screen.
  auto* groups = new QHBoxLayout;
  g->addLayout(groups, 1, 0, 1, 3);
  // Each group's starting button comes from the stored code: bd picks the level, rnf the type and
  // cta the analysis.
  QButtonGroup* level = radioBox(d, groups, 174, "Nivel de Cuenta", kLevels, shown.bd);
  QButtonGroup* type = radioBox(d, groups, 184, "Tipo de Cuenta", kTypes, shown.rnf);
  QButtonGroup* analysis = radioBox(d, groups, 179, "Tipo de Análisis", kAnalysis, shown.cta);

  // A transfer account: its caption, the code field (blank, or a posting account accepted by
  // HELPPLAN into the slot) and the label with the account's name.
  auto transfer = [&](int row, const char* caption, const char* id, const char* labelId, const std::string& value,
                      const std::string& nameText, const char* slot) {
    g->addWidget(new QLabel(caption), row, 0, 1, 3);
    auto* e = cp1252AsTyped(new QLineEdit(qs(value)));
    e->setObjectName(id);
    e->setMaxLength(10);
    auto* label = new QLabel(qs(nameText));
    label->setObjectName(labelId);
    g->addWidget(e, row + 1, 0, 1, 2);
    g->addWidget(label, row + 1, 2);
    installExitCheck(e, [e, label, pick, slot] {
      // A blank transfer code passes. Otherwise HELPPLAN must accept it in mode "2", writing into
      // its slot and label.
      return fieldText(e).empty() || HELPPLAN(e, label, "2", slot, *pick);
    });
    return e;
  };
  // The debit account sits on rows 4 and 5 with slot "0", and the credit account on rows 6 and 7
  // with slot "2".
  QLineEdit* debit = transfer(4, "Cuenta para Amarre al Debe", "178", "124", shown.tdebe, pick->P_TEXTO, "0");
  QLineEdit* credit = transfer(6, "Cuenta para Amarre al Haber", "123", "125", shown.thaber, pick->P_TEXTO2, "2");

  auto* dollars = new QCheckBox("Ajuste por Diferencia de Cambio, a nivel de saldos, para cuentas en Dólares");
  dollars->setObjectName("121");
  // sd "S" checks the dollar box and "D" the soles box. Any other value, blank included, leaves
  // both unchecked.
  dollars->setChecked(shown.sd == "S");
  auto* soles = new QCheckBox("Conversión a Moneda Extranjera, a nivel de saldos, para cuentas en Soles");
  soles->setObjectName("122");
  soles->setChecked(shown.sd == "D");
  g->addWidget(dollars, 8, 0, 1, 3);
  g->addWidget(soles, 9, 0, 1, 3);

  // Typed codes are padded to 10 characters before being sought in order "plan1" of "plan". For
  // example, "101" is sought as "101" followed by seven spaces.
  installKeyField(code, adding, "plan", "plan1",
                  [](const std::string& t) -> std::optional<std::string> { return padRight(t, 10); });
  installNotBlank(name);

  // What each control may be edited after: a code, then the level "Registro".
  auto update = [=] {
    const bool hasCode = !trim(fieldText(code)).empty();
    name->setEnabled(hasCode);
    setEnabled(level, hasCode);
    setEnabled(type, hasCode);
    // Only the level "Registro" (id 193) opens analysis, the transfer accounts and the
    // adjustments. Balance and Sub-Cuenta keep them disabled.
    const bool posting = level->checkedId() == 193;
    setEnabled(analysis, posting);
    debit->setEnabled(posting);
    credit->setEnabled(posting);
    // Checking one box disables the other, so at most one adjustment can be chosen through the
    // dialog.
    dollars->setEnabled(posting && !soles->isChecked());
    soles->setEnabled(posting && !dollars->isChecked());
  };
  QObject::connect(code, &QLineEdit::textChanged, d, update);
  QObject::connect(level, &QButtonGroup::idToggled, d, update);
  QObject::connect(dollars, &QCheckBox::toggled, d, update);
  QObject::connect(soles, &QCheckBox::toggled, d, update);
  // One call up front sets the enabled states to match the loaded values before any signal fires.
  update();

  layOutRecordDialog(d, g);
  // `a` is captured by reference, so it must outlive the dialog. Disabled controls are read too,
  // and cuenta2 and bmoneda are left as they were.
  QObject::connect(d, &QDialog::accepted, d, [=, &a] {
    a.cuenta = fieldText(code);
    a.nombre = fieldText(name);
    a.bd = chosen(level, kLevels);
    a.rnf = chosen(type, kTypes);
    a.cta = chosen(analysis, kAnalysis);
    a.tdebe = fieldText(debit);
    a.thaber = fieldText(credit);
    a.sd = adjustmentFlag(dollars->isChecked(), soles->isChecked());
  });
  return d;
}

ListWindow* A_PLAN() {
  openMasterCache("vkt_plan");
  ListWindowConfig c = masterConfig("PLAN DE CUENTAS", "PLAN DE CUENTAS", " Plan de Cuentas ", "plan", "Cuenta", 10,
                   {LISTPLAN, [](ListWindow& w, bool adding) { EDITPLAN(w, adding); }, DELPLAN, SEEKPLAN}, "A_PLAN");
  // The N column turns bd into a letter: "1" gives "B", "2" gives "S", and anything else, "3" or
  // blank included, gives "R".
  auto level = [](const DbfTable& t) {
    const std::string bd = t.str("bd");
    return std::string(bd == "1" ? "B" : bd == "2" ? "S" : "R");
  };
  c.columns = {textColumn("Cuenta", "cuenta"),     textColumn("Nombre de la Cuenta", "nombre"),
               {"N", "", level, "", false, 0},     textColumn("T", "rnf"),
               textColumn("A", "cta"),             {"AMARRE DEBE", "tdebe", {}, "", false, 120},
               {"AMARRE HABER", "thaber", {}, "", false, 120}, textColumn("M.E.", "sd")};
  c.closeTableOnExit = false;  // the chart stays open under "plan"
  return ListWindow::open(c);
}

void EDITPLAN(ListWindow& w, bool adding) {
  // The binding is built once, on the first call. Accounts use rights position 5, while the other
  // masters here use 7.
  static const MasterBinding<Account> binding{
      5, "cuenta", "Debe ingresar una Cuenta para que el registro se valide", fromRecord, toRecord,
      makeAccountDialog, saveAccountRow, writeAccountCache};
  editRecord(w, adding, binding);
}

void DELPLAN(ListWindow& w) {
  DeleteSpec spec;
  spec.rightsPos = 5;
  spec.keyField = "cuenta";
  spec.descField = "nombre";
  spec.question = "¿ Está seguro de querer borrar esta cuenta ?";
  // The refusal gets the account code and its "total" as money, which counts as 0 when it cannot
  // be parsed.
  spec.refuse = [](const Record& r) { return accountDeleteRefusal(recordField(r, "cuenta"), Money::parseOr0(recordField(r, "total"))); };
  spec.refuseTitle = "Atención";
  // The answer of deleteAccountRow is passed straight to masterDelete.
  spec.deleteDatabase = [](const Record& r) { return deleteAccountRow(recordField(r, "cuenta")); };
  masterDelete(w, spec);
}

void SEEKPLAN(ListWindow& w) { w.searchSoft(); }

// Prints template "tapla" over the vkt_plan cache that A_PLAN opened.
void LISTPLAN(ListWindow&) { printMasterCache("tapla", "vkt_plan"); }

}  // namespace talmero::app
