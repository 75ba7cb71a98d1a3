#include "posting/register_dialog.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "posting/entry_fields.h"
#include "posting/voucherline.h"
#include "session/qt_pickers.h"

namespace talmero::app {

namespace {

// Label and field ids of the nine amounts: neto, igv, neto2, neto3 .. neto8.
const char* const kLabelIds[9] = {"186", "187", "189", "188", "205", "129", "124", "127", "123"};
const char* const kFieldIds[9] = {"181", "182", "184", "183", "185", "130", "126", "128", "125"};

Money& slot(LineVars& l, int i) {
  if (i == 0) return l.CNETO[0];
  if (i == 1) return l.CIGV;
  return l.CNETO[i - 1];  // neto2 at 2 .. neto8 at 8
}

}  // namespace

RegisterDialog::RegisterDialog(LineVars& line, bool /*newLine*/, QWidget* parent)
    : QDialog(parent), line_(line) {
  setObjectName("DATOSLIBRO");
  setWindowTitle("DATOS LIBRO");
  setModal(true);
  auto* g = new QGridLayout;

  kind_ = new QComboBox;
  kind_->setObjectName("178");
  for (const auto& item : registerItems()) kind_->addItem(qs(item));
  const int opening = registerItemIndex(line.CTL);
  kind_->setCurrentIndex(opening);
  g->addWidget(new QLabel("Libro"), 0, 0);
  g->addWidget(kind_, 0, 1, 1, 2);

  doc_ = addField(g, "180", "T.Doc", 1, 0, 2);
  numero_ = addField(g, "118", "Serie-Número", 1, 2, 40);
  fechad_ = addField(g, "177", "Fecha Doc. :", 2, 0, 10);
  fechav_ = addField(g, "117", "Fecha Venc.:", 2, 2, 10);
  rut_ = addField(g, "116", "Código:", 3, 0, 15);
  partyName_ = new QLabel;
  partyName_->setObjectName("202");
  g->addWidget(partyName_, 3, 2, 1, 2);
  g->addWidget(new QLabel("*  Para un nuevo proveedor o cliente"), 4, 1, 1, 3);

  auto* amounts = new QGroupBox;
  auto* ag = new QGridLayout(amounts);
  const std::array<bool, 9> usable = usableAmounts(registerItems()[opening].substr(0, 1));
  for (int i = 0; i < 9; ++i) {
    captions_[i] = new QLabel;
    captions_[i]->setObjectName(kLabelIds[i]);
    amounts_[i] = moneyField(cp1252AsTyped(new QLineEdit), true);
    amounts_[i]->setObjectName(kFieldIds[i]);
    amounts_[i]->setText(amountText(slot(line, i)));
    amounts_[i]->setEnabled(usable[i]);
    ag->addWidget(captions_[i], i / 3, (i % 3) * 2);
    ag->addWidget(amounts_[i], i / 3, (i % 3) * 2 + 1);
  }
  g->addWidget(amounts, 5, 0, 1, 4);

  auto* ref = new QGroupBox("Doc. Ref / SPOT");
  auto* rg = new QGridLayout(ref);
  rtdoc_ = addField(rg, "119", "TDoc:", 0, 0, 2);
  rnumero_ = addField(rg, "121", "Serie-Número:", 0, 2, 40);
  rfecha_ = addField(rg, "133", "Fecha:", 0, 4, 10);
  snumero_ = addField(rg, "132", "D.Numero:", 1, 0, 40);
  sfecha_ = addField(rg, "122", "D.Fecha:", 1, 2, 10);
  rdoc_ = addField(rg, "135", "Con Retención 0/1", 1, 4, 1);
  g->addWidget(ref, 6, 0, 1, 4);

  cdi_ = addField(g, "4010", "C.D.I.:", 7, 0, 2);
  trenta_ = addField(g, "4012", "T.Renta:", 7, 2, 2);
  tmoda_ = addField(g, "4014", "M.S.P.No D:", 8, 0, 1);

  layOutWithSaveBar(this, g, [this] { save(); });

  doc_->setText(qs(line.W_DOC));
  numero_->setText(qs(line.CNUMERO));
  fechad_->setText(dateText(line.CFECHAD));
  fechav_->setText(dateText(line.CFECHAV));
  rut_->setText(qs(line.W_RUT));
  partyName_->setText(qs(trim(line.R_TEXTO)));
  rtdoc_->setText(qs(line.CRTDOC));
  rnumero_->setText(qs(line.CRNUMERO));
  rfecha_->setText(dateText(line.CRFECHA));
  snumero_->setText(qs(line.W_SNUMERO));
  sfecha_->setText(dateText(line.W_SFECHA));
  rdoc_->setText(qs(line.CRDOC));
  cdi_->setText(qs(line.WCDI));
  trenta_->setText(qs(line.WTRENTA));
  tmoda_->setText(qs(line.WTMODA));
  for (QLineEdit* e : {doc_, cdi_, trenta_, tmoda_}) upperAsTyped(e);

  installDocCheck(doc_, slots_);
  installPartyCheck(rut_, partyName_, slots_);
  installExitCheck(rdoc_, [this] {
    const std::string t = fieldText(rdoc_);
    if (t.empty() || t == "0" || t == "1") return true;
    ui().warning("Con Retención: escriba 0, 1 o deje el campo en blanco.", "Alert");
    return false;
  });
  installExitCheck(tmoda_, [this] {
    const std::string t = fieldText(tmoda_);
    return t.empty() || t == "1" || t == "2" || t == "3";
  });
  for (QLineEdit* e : {fechad_, fechav_, rfecha_, sfecha_}) installDateCheck(e);

  setCaptions(opening);
  connect(kind_, &QComboBox::currentIndexChanged, this, [this](int i) { setCaptions(i); });
}

void RegisterDialog::setCaptions(int item) {
  const auto captions = DATOSTXT(registerItems()[item < 0 ? 0 : item].substr(0, 1));
  for (int i = 0; i < 9; ++i) captions_[i]->setText(qs(captions[i]));
}

void RegisterDialog::save() {
  if (!exitChecksPass(this)) return;
  LineVars& l = line_;
  l.W_DOC = fieldText(doc_);
  l.CNUMERO = fieldText(numero_);
  l.CFECHAD = dateOf(fechad_);
  l.CFECHAV = dateOf(fechav_);
  l.W_RUT = fieldText(rut_);
  l.R_TEXTO = ss(partyName_->text());
  for (int i = 0; i < 9; ++i) slot(l, i) = amountOf(amounts_[i]);
  l.CTL = registerItems()[kind_->currentIndex()].substr(0, 1);
  l.CRTDOC = fieldText(rtdoc_);
  l.CRNUMERO = fieldText(rnumero_);
  l.CRFECHA = dateOf(rfecha_);
  l.CRDOC = fieldText(rdoc_);
  l.W_SNUMERO = fieldText(snumero_);
  l.W_SFECHA = dateOf(sfecha_);
  l.WCDI = fieldText(cdi_);
  l.WTRENTA = fieldText(trenta_);
  l.WTMODA = fieldText(tmoda_);
  accept();
}

bool PDL(LineVars& line, bool newLine, QWidget* parent) {
  RegisterDialog d(line, newLine, parent);
  return d.exec() == QDialog::Accepted;
}

}  // namespace talmero::app
