#include "posting/voucher_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/dbf.h"
#include "platform/style.h"
#include "posting/copy_dialog.h"
#include "posting/entry_fields.h"
#include "posting/line_dialog.h"
#include "posting/voucher.h"
#include "posting/voucherline.h"
#include "posting/wizard_dialog.h"
#include "session/column_widths.h"
#include "session/qt_pickers.h"
#include "session/dbfmodel.h"
#include "session/reporte.h"
#include "session/session.h"
#include "session/workfolder.h"
#include "platform/text.h"

namespace talmero::app {

namespace {

// Pixels of the screen's width left to the window's frame.
constexpr int kFrameRoom = 16;

QString amount(Money m) { return amountText(m); }

std::vector<ModelColumn> browseColumns() {
  auto text = [](const char* f) { return [f](const DbfTable& t) { return qs(t.str(f)); }; };
  auto money = [](const char* f) { return [f](const DbfTable& t) { return amountText(t.money(f)); }; };
  return {
      {"Cuenta", text("cuenta"), false, 80},
      {"Nombre", text("nombre"), false, 180},
      {"Debe", money("debe"), true, 100},
      {"Haber", money("haber"), true, 100},
      {"M", text("moneda"), false, 25},
      {"T.Cambio", [](const DbfTable& t) { return qs(t.rate("tc").toString(3)); }, true, 75},
      {"Equivalente",
       [](const DbfTable& t) {
         return amountText(equivalent(t.money("debe"), t.money("haber"), t.rate("tc"), t.str("moneda")));
       },
       true, 100},
      {"Doc", text("doc"), false, 35},
      {"Número", text("numero"), false, 100},
      {"Código", text("rut"), false, 100},
      {"Razón Social", text("rs"), false, 180},
      {"Glosa", text("glosa"), false, 200},
      {"Mesc", text("mesc"), false, 40},
  };
}

// Why the voucher date on screen is refused; empty when it is accepted.
QString dateRefusal(const QString& text) {
  const auto d = Date::parse(text.toStdString());
  if (!d) return qs(typedDateRefusal(text.toStdString()));
  if (d->isEmpty()) return "Escriba la fecha del voucher como dd/mm/aaaa.";
  const std::string mm = S().W_MMES == "00" ? "01" : S().W_MMES == "13" ? "12" : S().W_MMES;
  const std::string year = trim(VV().WVAR5);
  if (!dateMonthFits(*d))
    return qs("La fecha debe caer en el mes de trabajo (" + trim(monthName(mm)) + " " + year +
              "); con otra fecha no se puede Iniciar.");
  if (!dateAccepted(*d)) return qs("La fecha debe ser del año de trabajo de la empresa (" + year + ").");
  return {};
}

}  // namespace

VoucherWindow::VoucherWindow(QWidget* parent) : QDialog(parent) {
  setObjectName("APUNTES");
  setWindowTitle("INGRESO DE VOUCHER");
  setModal(true);
  opened_ = openVoucherEntry();

  auto* top = new QGridLayout;
  origin_ = new QComboBox;
  origin_->setObjectName("179");
  for (const auto& item : S().ARRTO) origin_->addItem(qs(item));
  origin_->setCurrentIndex(S().CTO);
  top->addWidget(new QLabel("Origen :"), 0, 0);
  top->addWidget(origin_, 0, 1);
  number_ = new QSpinBox;
  number_->setObjectName("177");
  number_->setRange(0, 99999);
  number_->setAlignment(Qt::AlignRight);
  top->addWidget(new QLabel("Número:"), 0, 2);
  top->addWidget(number_, 0, 3);
  date_ = addField(top, "178", "Fecha:", 0, 4, 10);
  top->setColumnStretch(6, 1);

  browse_ = new QTableView;
  browse_->setObjectName("181");
  model_ = new DbfTableModel([] { return workCopy(); }, browseColumns(), this);
  browse_->setModel(model_);
  browse_->setSelectionBehavior(QAbstractItemView::SelectRows);
  browse_->setSelectionMode(QAbstractItemView::SingleSelection);
  browse_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  browse_->verticalHeader()->hide();
  browse_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  browse_->installEventFilter(this);
  browse_->setProperty("enterPasses", true);  // Enter in the date starts the entry
  connect(browse_, &QTableView::doubleClicked, this, [this](const QModelIndex&) { editLine(); });

  auto* totals = new QGridLayout;
  const char* ids[6] = {"171", "172", "173", "174", "180", "182"};
  for (int i = 0; i < 6; ++i) {
    totals_[i] = amountField(new QLineEdit);
    totals_[i]->setObjectName(ids[i]);
    totals_[i]->setReadOnly(true);
    totals_[i]->setFocusPolicy(Qt::NoFocus);
  }
  totals->addWidget(new QLabel("Totales Moneda Local"), 0, 0);
  totals->addWidget(totals_[0], 0, 1);
  totals->addWidget(totals_[1], 0, 2);
  totals->addWidget(totals_[4], 0, 3);
  totals->addWidget(new QLabel("Totales Dólares"), 1, 0);
  totals->addWidget(totals_[2], 1, 1);
  totals->addWidget(totals_[3], 1, 2);
  totals->addWidget(totals_[5], 1, 3);
  totals->setColumnStretch(4, 1);

  start_ = addButton("175", "&Iniciar");
  close_ = addButton("176", "&Salir");
  newLine_ = addButton("170", "&Nueva Línea");
  delete_ = addButton("260", "&Borrar Línea");
  wizard_ = addButton("185", "&Asistente");
  print_ = addButton("210", "&Imprimir");
  copy_ = addButton("220", "&Copiar Voucher");
  finish_ = addButton("240", "&Terminar");
  auto* bar = new QHBoxLayout;
  for (QPushButton* b : {start_, newLine_, delete_, wizard_, print_, copy_, finish_, close_}) bar->addWidget(b);
  bar->addStretch(1);

  // The message bar says why a value is refused or a button stays disabled.
  message_ = new QLabel;
  message_->setObjectName("message");
  message_->setFrameShape(QFrame::Panel);
  message_->setFrameShadow(QFrame::Sunken);
  message_->setWordWrap(true);
  message_->setMinimumHeight(message_->fontMetrics().height() + 6);

  auto* lay = new QVBoxLayout(this);
  lay->addLayout(top);
  lay->addWidget(browse_, 1);
  lay->addLayout(totals);
  lay->addLayout(bar);
  lay->addWidget(message_);

  // The origin follows the keys (a code typed, the arrows) without leaving the field; leaving
  // it proposes the number, leaving the number loads the voucher. Enter moves as Tab does and,
  // in the date, starts the entry.
  connect(origin_, &QComboBox::currentIndexChanged, this, [this](int i) {
    S().CTO = i;
    setLineMode(lineMode_);
  });
  origin_->installEventFilter(this);
  number_->installEventFilter(this);
  enterMovesThenSaves(this, start_);
  connect(date_, &QLineEdit::textChanged, this, [this] { updateStart(); });
  installExitCheck(date_, [this] {
    auto d = Date::parse(date_->text().toStdString());
    if (!d || !dateAccepted(*d)) {
      message_->setText(dateRefusal(date_->text()));
      return false;
    }
    S().WCFECHA = *d;
    if (date_->text() != dateText(*d)) date_->setText(dateText(*d));
    return true;
  });
  connect(start_, &QPushButton::clicked, this, [this] { guarded("iniciar el voucher", [this] { startEntry(); }); });
  connect(close_, &QPushButton::clicked, this, [this] { reject(); });
  connect(newLine_, &QPushButton::clicked, this, [this] { newLine(); });
  connect(delete_, &QPushButton::clicked, this, [this] { deleteLine(); });
  connect(print_, &QPushButton::clicked, this, [this] { guarded("imprimir el voucher", [this] { print(); }); });
  connect(finish_, &QPushButton::clicked, this, [this] { guarded("terminar el voucher", [this] { finish(); }); });
  connect(wizard_, &QPushButton::clicked, this, [this] {
    guarded("usar el asistente", [this] { ASISTENTE(this); });
    refresh();
    browse_->setFocus();  // the wizard disabled the window, which took its focus
  });
  connect(copy_, &QPushButton::clicked, this, [this] {
    guarded("copiar el voucher", [this] { REPLIVOU(this); });
    refresh();
    if (lineMode_) browse_->setFocus();
  });

  propose();
  showHeader();
  setLineMode(false);
  refresh();
  // As wide as the columns and the bar want, within the screen (wider columns scroll sideways).
  resize(wantedWidth(), std::min(560, openingHeight(*this)));
}

bool VoucherWindow::fitColumns() {
  const ColumnNeeds needs = measureColumns(*browse_, *model_, browse_->currentIndex().row());
  const int widest = widestColumn(*browse_);
  const auto& columns = model_->columns();
  std::vector<int> widths;
  for (size_t i = 0; i < columns.size(); ++i)
    widths.push_back(ruleWidth(columns[i].width, needs.heading[i], needs.shown[i], widest));
  return growColumns(*browse_, widths, fitted_);
}

int VoucherWindow::wantedWidth() const {
  const QMargins m = layout()->contentsMargins();
  const int wanted = std::max(columnsWidth(*browse_) + m.left() + m.right(), minimumSizeHint().width());
  // Room is left for the window's frame, so that its close box stays on the screen.
  return std::min(wanted, screenRoom(*this).width() - kFrameRoom);
}

VoucherWindow::~VoucherWindow() { closeVoucherEntry(); }

void VoucherWindow::showHeader() {
  const QSignalBlocker b(number_);
  number_->setValue(static_cast<int>(VV().NCOMP));
  date_->setText(dateText(S().WCFECHA));
  updateStart();
}

void VoucherWindow::refresh() {
  const VoucherVars& v = VV();
  const long rec = workCopy() && !workCopy()->eof() ? workCopy()->recno() : -1;
  guarded("mostrar la copia de trabajo del voucher", [this] { model_->reload(); });
  const Money values[6] = {v.VDEBS, v.VHABS, v.VDEBD, v.VHABD, v.VSALS, v.VSALD};
  for (int i = 0; i < 6; ++i) totals_[i]->setText(amount(values[i]));
  int row = rec > 0 ? model_->rowOf(rec) : -1;
  if (row < 0 && model_->rowCount() > 0) row = 0;
  if (row >= 0) browse_->setCurrentIndex(model_->index(row, 0));
  // Columns grown for a new line widen the window within the screen, its right edge on it.
  if (fitColumns() && wantedWidth() > width()) {
    resize(wantedWidth(), height());
    const QRect room = screenRoom(*this);
    const int over = frameGeometry().right() - room.right();
    if (isVisible() && over > 0) move(std::max(room.left(), x() - over), y());
  }
}

void VoucherWindow::setLineMode(bool on) {
  lineMode_ = on;
  for (QPushButton* b : {print_, finish_, delete_}) b->setVisible(on);
  wizard_->setVisible(on && wizardOrigin(chosenOrigin()));
  start_->setVisible(!on);
  close_->setVisible(!on);
  // In header mode the browse only shows the voucher: no click reaches its rows, and Tab
  // reaches it so that the arrows scroll it; its keys edit nothing.
  browse_->viewport()->setEnabled(on);
  browse_->setFocusPolicy(on ? Qt::StrongFocus : Qt::TabFocus);
  origin_->setEnabled(VV().WDATO);
  const bool originChosen = S().CTO > 0;
  number_->setEnabled(VV().WDATO && originChosen);
  date_->setEnabled(VV().WDATO && originChosen);
  updateStart();
}

void VoucherWindow::updateStart() {
  auto d = Date::parse(date_->text().toStdString());
  const bool fits = d && dateMonthFits(*d);
  start_->setEnabled(fits);
  // In line mode the date is fixed; in header mode the bar tells what the date needs.
  message_->setText(lineMode_ ? QString() : dateRefusal(date_->text()));
}

void VoucherWindow::propose() {
  S().CTO = origin_->currentIndex();
  CUALNUM(chosenOrigin());
  proposedFor_ = S().CTO;
}

void VoucherWindow::originLeft() {
  propose();
  // The number on screen changed: the lines shown are the ones stored under it.
  guarded("cargar el voucher", [] { VOUCHER(VV().NCOMP); });
  loaded_ = {S().CTO, VV().NCOMP};
  showHeader();
  setLineMode(lineMode_);
  refresh();
}

void VoucherWindow::numberLeft() {
  number_->interpretText();
  VV().NCOMP = number_->value();
  // The load runs at once, before any further key: the window is not disabled for it.
  guarded("cargar el voucher", [] { VOUCHER(VV().NCOMP); });
  loaded_ = {S().CTO, VV().NCOMP};
  showHeader();
  refresh();
}

void VoucherWindow::syncHeader() {
  if (proposedFor_ != origin_->currentIndex()) originLeft();
  number_->interpretText();
  if (loaded_ != std::pair<int, int64_t>{origin_->currentIndex(), number_->value()}) numberLeft();
}

void VoucherWindow::startEntry() {
  if (!exitChecksPass(this)) return;
  // Iniciar from the origin or the number, without leaving them: what leaving does comes first.
  syncHeader();
  if (!exitChecksPass(this)) return;
  const bool started = HABILITAR(true);
  // The work copy holds the lines of the number now on screen (reloaded where it moved).
  loaded_ = {S().CTO, VV().NCOMP};
  if (!started) {
    // No number reserved: the header stays open to try again or choose another.
    setLineMode(false);
    showHeader();
    refresh();
    return;
  }
  setLineMode(true);
  showHeader();
  refresh();
  browse_->setFocus();
}

bool VoucherWindow::positionOnCurrent() {
  DbfTable* vou = workCopy();
  const QModelIndex cur = browse_->currentIndex();
  if (!vou || !cur.isValid()) return false;
  model_->position(cur.row());
  return !vou->eof();
}

void VoucherWindow::runLineDialog(bool isNew) {
  if (!isNew && !positionOnCurrent()) return;
  if (isNew && workCopy() && !positionOnCurrent()) workCopy()->goTop();
  bool begun = false;
  guarded("preparar la línea", [&begun, isNew] { begun = beginLine(isNew); });
  if (!begun) {
    refresh();  // a line changed elsewhere loaded the voucher again
    return;
  }
  busy_ = true;
  // Disabling the window takes its focus: the keys go back where they were.
  QPointer<QWidget> back = focusWidget();
  setEnabled(false);
  {
    LineDialog d(isNew, this);
    d.exec();
  }
  setEnabled(true);
  busy_ = false;
  refresh();
  if (isNew && model_->rowCount() > 0) browse_->setCurrentIndex(model_->index(model_->rowCount() - 1, 0));
  if (lineMode_) browse_->setFocus();
  else if (back && back->isEnabled()) back->setFocus();
}

void VoucherWindow::newLine() {
  if (!lineMode_) {
    // A line added in header mode goes under the number and date on screen.
    syncHeader();
    VV().NCOMP = number_->value();
    const auto d = Date::parse(date_->text().toStdString());
    if (!d || !dateAccepted(*d)) {
      ui().warning(kLineDateRefused + ss(date_->text()), "Alert");
      date_->setFocus();
      return;
    }
    S().WCFECHA = *d;
    if (entryRefused()) return;  // no line can be written: nothing is reserved
    // A proposed number is reserved before any line goes under it; where another station took
    // it, the voucher moves to the number reserved and shows what is stored there.
    bool reserved = false;
    guarded("reservar el número del voucher", [&reserved] { reserved = reserveProposal(); });
    loaded_ = {S().CTO, VV().NCOMP};
    showHeader();
    refresh();
    if (!reserved) return;
  }
  runLineDialog(true);
}

void VoucherWindow::editLine() { runLineDialog(false); }

void VoucherWindow::deleteLine() {
  if (!positionOnCurrent()) return;
  guarded("borrar la línea", [] { BORRAAPUNTE(); });
  refresh();
}

void VoucherWindow::finish() {
  if (!finishVoucher()) {
    refresh();  // reloaded where another station changed the voucher
    return;
  }
  loaded_ = {S().CTO, VV().NCOMP};
  setLineMode(false);
  showHeader();
  refresh();
  origin_->setFocus();
}

void VoucherWindow::print() {
  DbfTable* vou = workCopy();
  if (!vou) return;
  const long rec = vou->eof() ? -1 : vou->recno();
  vou->flush();
  vou->goTop();
  const VoucherVars& v = VV();
  std::string date = vou->eof() ? S().WCFECHA.toString() : vou->date("fecha").toString();
  const std::string title = "COMPROBANTES DE " + leftChars(chosenOriginItem(), 17) + " # " +
                            padLeft(std::to_string(v.NCOMP), 5) + " DEL " + date;
  // The lines are in their own currency; the totals rows show the window's totals in soles
  // and in dollars. The third title is the user code of "Hecho Por: ".
  REPORTE("impvou4", workFile("vkt_vou.dbf"), title, " ", trim(S().W_USER), "", "",
          {{"vdebs", v.VDEBS.toString()}, {"vhabs", v.VHABS.toString()},
           {"vdebd", v.VDEBD.toString()}, {"vhabd", v.VHABD.toString()}});
  if (rec > 0) vou->goTo(rec);
}

// Selects the origin whose code begins with the characters typed in a row.
void VoucherWindow::originKey(const QString& typed) {
  if (!originTyping_.isValid() || originTyping_.elapsed() > QApplication::keyboardInputInterval() ||
      originCode_.size() >= 2)
    originCode_.clear();
  originTyping_.start();
  originCode_ += typed;
  for (const QString& code : {originCode_, typed}) {
    for (int i = 0; i < origin_->count(); ++i)
      if (origin_->itemText(i).startsWith(code, Qt::CaseInsensitive)) {
        origin_->setCurrentIndex(i);
        originCode_ = code;
        return;
      }
  }
  originCode_.clear();
}

bool VoucherWindow::eventFilter(QObject* o, QEvent* e) {
  if (o == origin_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    const QString t = k->text();
    if (!t.isEmpty() && t.at(0).isPrint() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
      originKey(t);
      return true;
    }
  }
  if ((o == origin_ || o == number_) && e->type() == QEvent::FocusOut && !lineMode_ && VV().WDATO) {
    // A box or the origin's own list taking the focus is no leaving.
    const auto reason = static_cast<QFocusEvent*>(e)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason && isVisible()) {
      if (o == origin_) originLeft();
      else numberLeft();
    }
  }
  if (o == browse_ && lineMode_ && e->type() == QEvent::KeyPress) {
    switch (static_cast<QKeyEvent*>(e)->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter: editLine(); return true;
      case Qt::Key_Insert: newLine(); return true;
      case Qt::Key_Delete: deleteLine(); return true;
      case Qt::Key_End: if (!busy_) QDialog::reject(); return true;
      default: break;
    }
  }
  return QDialog::eventFilter(o, e);
}

void VoucherWindow::reject() {
  // In line mode the window closes from the browse's End key only.
  if (busy_ || lineMode_) return;
  QDialog::reject();
}

void VoucherWindow::closeEvent(QCloseEvent* e) {
  if (busy_) {
    e->ignore();
    return;
  }
  QDialog::closeEvent(e);
}

void P_VOU() {
  VoucherWindow w(QApplication::activeWindow());
  w.exec();
}

}  // namespace talmero::app
