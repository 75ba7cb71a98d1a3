#include "session/report_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "platform/qt_prompts.h"
#include "platform/text_fields.h"
#include "session/dialog_buttons.h"
#include "session/lookups.h"
#include "session/qt_pickers.h"
#include "session/session.h"

namespace talmero::app {

namespace {
using Options = std::vector<std::pair<int, QString>>;
const Options kCurrency{{173, "Local"}, {177, "Dólares"}};
const Options kPeriod{{179, "Mensual"}, {180, "Acumulado"}};
}  // namespace

ReportDialog::ReportDialog(const QString& templ, const QString& title, ReportChoices& choices,
                           QWidget* parent)
    : QDialog(parent), templ_(templ), c_(choices) {
  setObjectName(templ);
  setWindowTitle(title.isEmpty() ? QStringLiteral(" ") : title);  // blank, not the program's name
  setModal(true);
  body_ = new QVBoxLayout(this);

  if (templ == "seleimp7") {
    addGroup(&c_.moneda, {{177, "Local"}, {179, "Dólares"}}, "Moneda");
  } else if (templ == "seleimp2") {
    addGroup(&c_.moneda, {{173, "Local"}, {174, "Dólares"}}, "Moneda");
    addGroup(&c_.modo, {{177, "Formato 1"}, {178, "Formato 2"}}, "Formato");
  } else if (templ == "seleimp93") {
    addGroup(&c_.periodo, kPeriod, "Periodo");
    body_->itemAt(body_->count() - 1)->widget()->setObjectName("178");
  } else if (templ != "seleimp11") {
    addGroup(&c_.moneda, kCurrency, "Moneda");
    addGroup(&c_.periodo, kPeriod, "Periodo");
  }
  if (templ == "seleimp1") addGroup(&c_.modo, {{182, "Analítico"}, {183, "Resumen"}}, "Tipo");
  if (templ == "seleimp3") {
    addGroup(&c_.modo, {{182, "Analítico"}, {183, "Por origen"}, {184, "Resumen"}}, "Tipo");
    origin_ = new QComboBox(this);
    origin_->setObjectName("181");
    for (const std::string& item : LLENATO()) origin_->addItem(qs(item));
    connect(origin_, &QComboBox::currentTextChanged, this,
            [this](const QString& t) { c_.origen = t.left(2).toStdString(); });
    body_->addWidget(origin_);
  }
  if (templ == "seleimp99") addGroup(&c_.modo, {{182, "Documento"}, {183, "Voucher"}}, "Orden Doc +");
  if (templ == "seleimp5") addGroup(&c_.modo, {{182, "Balance"}, {183, "Registro"}}, "Tipo");
  if (templ == "seleimp1" || templ == "seleimp7") {
    c_.pick.W_PLAN1 = std::string(10, ' ');
    c_.pick.W_PLAN2 = std::string(10, ' ');
    c_.pick.P_TEXTO1 = std::string(40, ' ');
    c_.pick.P_TEXTO2 = std::string(40, ' ');
    auto check = [this](const std::string& slot) {
      return [this, slot](QLineEdit* e, QLabel* l) {
        if (blankAccounts_ && e->text().trimmed().isEmpty()) return true;
        return HELPPLAN(e, l, accountMode_, slot, c_.pick);
      };
    };
    addAccountField(181, 192, "Desde :", &c_.pick.W_PLAN1, &c_.pick.P_TEXTO1, check("1"));
    addAccountField(185, 193, "Hasta :", &c_.pick.W_PLAN2, &c_.pick.P_TEXTO2, check("2"));
    from_ = findChild<QLineEdit*>("181");
    to_ = findChild<QLineEdit*>("185");
  }
  if (templ == "seleimp11") {
    blankAccounts_ = true;
    accountMode_ = "1";
    addAccountField(181, 201, "Cuenta :", &c_.pick.W_PLAN, &c_.pick.P_TEXTO,
                    [this](QLineEdit* e, QLabel* l) {
                      if (e->text().trimmed().isEmpty()) return true;
                      return HELPPLAN(e, l, accountMode_, "0", c_.pick);
                    });
    addAccountField(182, 202, "Código :", &c_.pick.W_RUT, &c_.pick.R_TEXTO,
                    [this](QLineEdit* e, QLabel* l) {
                      if (e->text().trimmed().isEmpty()) return true;
                      return HELPRUC(e, l, c_.pick);
                    });
    addDateField(183, "Desde:", &c_.desde);
    addDateField(184, "Hasta:", &c_.hasta);
    addGroup(&c_.modo, {{174, "Pendiente"}, {178, "Mensual"}, {177, "Histórico"}, {179, "Cancelados"},
                        {180, "Resumen"}}, "Modo");
  }

  auto* buttons = new QHBoxLayout;
  ok_ = new QPushButton(templ == "seleimp2" ? "&Grabar" : "&Seleccionar", this);
  ok_->setObjectName("111");
  ok_->setAutoDefault(false);
  auto* cancel = new QPushButton("&Cancelar", this);
  cancel->setObjectName("112");
  cancel->setAutoDefault(false);
  cancel->setProperty("skipsExitChecks", true);
  buttons->addStretch();
  buttons->addWidget(ok_);
  buttons->addWidget(cancel);
  body_->addLayout(buttons);
  // Says why button 111 stays disabled.
  message_ = new QLabel(this);
  message_->setObjectName("message");
  message_->setFrameShape(QFrame::Panel);
  message_->setFrameShadow(QFrame::Sunken);
  message_->setWordWrap(true);
  message_->hide();
  body_->addWidget(message_);
  connect(ok_, &QPushButton::clicked, this, [this] { runAndClose(); });
  // Enter moves from field to field as in the record dialogs; the last one runs the report.
  enterMovesThenSaves(this, ok_);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void ReportDialog::addGroup(int* target, const std::vector<std::pair<int, QString>>& options,
                            const QString& caption) {
  auto* box = new QGroupBox(caption, this);
  auto* lay = new QHBoxLayout(box);
  auto* group = new QButtonGroup(box);
  int value = 1;
  for (const auto& [id, text] : options) {
    auto* r = new QRadioButton(text, box);
    r->setObjectName(QString::number(id));
    group->addButton(r, value);
    if (value == *target) r->setChecked(true);
    lay->addWidget(r);
    ++value;
  }
  connect(group, &QButtonGroup::idToggled, this, [this, target](int id, bool on) {
    if (!on) return;
    *target = id;
    if (target == &c_.periodo && periodToMA_) S().MA = id;
    updateEnabled();
  });
  body_->addWidget(box);
}

void ReportDialog::addAccountField(int id, int labelId, const QString& caption, std::string* code,
                                   std::string* text, std::function<bool(QLineEdit*, QLabel*)> check) {
  auto* row = new QHBoxLayout;
  auto* cap = new QLabel(caption, this);
  auto* edit = cp1252AsTyped(new QLineEdit(qs(*code).trimmed(), this));  // a blank slot shows an empty field
  edit->setObjectName(QString::number(id));
  edit->setMaxLength(static_cast<int>(std::max<size_t>(code->size(), 15)));
  auto* label = new QLabel(qs(*text), this);
  label->setObjectName(QString::number(labelId));
  label->setMinimumWidth(240);
  row->addWidget(cap);
  row->addWidget(edit);
  row->addWidget(label, 1);
  body_->addLayout(row);
  connect(edit, &QLineEdit::textChanged, this, [this, code](const QString& t) {
    *code = t.toStdString();
    updateEnabled();
  });
  // The code is checked as typed, without its surrounding blanks.
  installExitCheck(edit, [edit, label, check] {
    const QString typed = edit->text().trimmed();
    if (typed != edit->text()) edit->setText(typed);
    return check(edit, label);
  });
}

void ReportDialog::addDateField(int id, const QString& caption, Date* target) {
  auto* row = new QHBoxLayout;
  auto* edit = cp1252AsTyped(new QLineEdit(qs(target->toString()), this));
  edit->setObjectName(QString::number(id));
  row->addWidget(new QLabel(caption, this));
  row->addWidget(edit);
  row->addStretch();
  body_->addLayout(row);
  connect(edit, &QLineEdit::textChanged, this, [target](const QString& t) {
    if (auto d = Date::parse(t.toStdString())) *target = *d;
  });
  installDateCheck(edit);
}

void ReportDialog::setEnableRule(std::function<bool(const ReportChoices&)> rule, const QString& whyNot) {
  enableRule_ = std::move(rule);
  whyNot_ = whyNot;
  updateEnabled();
}

void ReportDialog::updateEnabled() {
  if (!ok_ || !enableRule_) return;
  const bool enabled = enableRule_(c_);
  ok_->setEnabled(enabled);
  message_->setText(enabled ? QString() : whyNot_);
  message_->setVisible(!message_->text().isEmpty());
}

void ReportDialog::runAndClose() {
  if (!exitChecksPass(this)) return;
  if (periodToMA_) S().MA = c_.periodo;
  if (run_) run_(c_);
  accept();
}

bool runReportDialog(const QString& templ, const QString& title,
                     std::function<void(const ReportChoices&)> run,
                     std::function<void(ReportDialog&)> configure) {
  ReportChoices choices;
  ReportDialog d(templ, title, choices, QApplication::activeWindow());
  d.setRun(std::move(run));
  if (configure) configure(d);
  return d.exec() == QDialog::Accepted;
}

}  // namespace talmero::app
