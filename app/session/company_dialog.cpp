#include "session/company_dialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt_prompts.h"
#include "platform/text_fields.h"
#include "platform/text.h"
#include "session/dialog_buttons.h"
#include "session/mainwindow.h"
#include "session/session.h"
#include "session/sql.h"

namespace talmero::app {

CompanyDialog::CompanyDialog(QWidget* parent) : QDialog(parent) {
  setObjectName("DatosEmpresa");
  setWindowTitle("Datos Generales de la Empresa");
  Session& s = S();
  fields_ = {
      {"178", "Año de Trabajo", &s.NOMCIA4, kYearWidth, false},
      {"187", "Logo Pantalla", &s.NOMCIA, kLineWidth, false},
      {"177", "1ra.  Línea de Impresión ", &s.NOMCIA30, kLineWidth, true},
      {"179", "2da. Línea de Impresión", &s.NOMCIA31, kLineWidth, false},
      {"180", "3ra.  Línea de Impresión", &s.NOMCIA32, kLineWidth, false},
      {"181", "4ta.  Línea de Impresión", &s.NOMCIA33, kLineWidth, false},
      {"185", "Moneda :", &s.CMONEDAS, kShortNameWidth, false},
      {"184", "Moneda :", &s.CMONEDAD, 30, false},
      {"188", "Siglas Código Tributario :", &s.CCODTRIB, kShortNameWidth, true},
      {"186", "Siglas Código Impuesto :", &s.CCODIMP, kShortNameWidth, true},
  };
  auto* form = new QFormLayout;
  QHBoxLayout* currency = nullptr;
  for (Field& f : fields_) {
    auto* e = cp1252AsTyped(new QLineEdit(qs(*f.var), this));
    e->setObjectName(f.id);
    e->setMaxLength(f.width);
    f.edit = e;
    if (f.upper) upperAsTyped(e);
    // The edit changes its session variable as the person leaves it.
    std::string* var = f.var;
    connect(e, &QLineEdit::editingFinished, e, [e, var] { *var = ss(e->text()); });
    // Short fields are as wide as what they hold; lines take the dialog's width.
    const int charWidth = e->fontMetrics().horizontalAdvance(QChar('M'));
    if (f.width <= kShortNameWidth) e->setFixedWidth(charWidth * (f.width + 1) + 12);
    else e->setMinimumWidth(charWidth * std::min(f.width, 40) * 2 / 3);
    if (std::string(f.id) == "185") {  // the currency's sign and name share one row
      currency = new QHBoxLayout;
      currency->addWidget(e);
      continue;
    }
    if (std::string(f.id) == "184" && currency) {
      currency->addWidget(e, 1);
      form->addRow(qs(f.label), currency);
      continue;
    }
    form->addRow(qs(f.label), e);
  }
  addAcceptCancel(this, form, "Grabar");
}

QLineEdit* CompanyDialog::edit(const char* id) const {
  for (const Field& f : fields_)
    if (std::string(f.id) == id) return f.edit;
  return nullptr;
}

CompanyData CompanyDialog::values() const {
  auto v = [this](const char* id) { return ss(edit(id)->text()); };
  return {v("187"), v("178"), v("177"), v("179"), v("180"), v("181"), v("184"), v("185"), v("188"), v("186")};
}

bool U_EMP(MainWindow* mainWindow) {
  if (!S().companyOpen) {
    ui().warning(kNoCompanyOpen, "Alert");
    return false;
  }
  const CompanyData before = companyDataFromSession();
  CompanyDialog dlg(mainWindow ? static_cast<QWidget*>(mainWindow) : boxParent());
  if (dlg.exec() != QDialog::Accepted) {
    companyDataToSession(before);
    return false;
  }
  const CompanyData d = dlg.values();
  companyDataToSession(d);
  if (ACTEMP(before, d)) {
    if (MainWindow* w = mainWindow ? mainWindow : OWND()) w->retitle();
  }
  return true;
}

}  // namespace talmero::app
