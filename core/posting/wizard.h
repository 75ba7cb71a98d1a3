#pragma once
// The document wizard (ASISTENTE) without its dialog: one purchase invoice, sales invoice or
// fees receipt becomes the balanced set of voucher lines of the voucher on screen, each line
// carrying the document's register data.
#include <string>
#include <vector>

#include "platform/dates.h"
#include "platform/money.h"
#include "posting/posting.h"
#include "posting/taxsplit.h"
#include "session/pickers.h"

namespace talmero {

extern const char* const kDuplicateDocument;
extern const char* const kNoDeductionsAccount;

// The wizard's values. The picker slots hold the accounts of amounts 1 to 3 (W_PLAN,
// W_PLAN1, W_PLAN2 with their names), the party (W_RUT, R_TEXTO, W_BCOCTA), the document
// type W_DOC and the document and due dates WFECHAD, WFECHAV.
struct WizardVars {
  DocKind kind = DocKind::None;
  PickerSlots sl;
  std::string WMONEDA = "S";
  Rate NTC = Rate::fromInt(1);
  std::string WNUMERO;
  std::string W_GLOSA;
  WizardAmounts m;
  std::string WRTDOC, WRNUMERO;
  Date WRFECHA;
  std::string WRDOC;
  std::string W_SNUMERO;
  Date W_SFECHA;
  Money WRMONTO, WRIGV;
  std::string WRCODDES, WRNUMDES, WRCODTASA, WRINDRET, W_TBIEN;
};

// The wizard of the run.
WizardVars& WZ();

// Kind of the origin: purchases for WORIGEN1, sales for WORIGEN2, fees for WORIGEN3.
DocKind wizardKind(const std::string& origin);
// A credit note: document type "07" or "87".
bool creditNote(const std::string& doc);
// The start argument XXX begins with "NC" in any letter case.
bool ncArgument();
// The settings' tax rates.
TaxRates wizardRates();

// Opening: false, without a message, when right 2 is missing, the month is locked or the
// chosen origin is no wizard origin; otherwise the wizard's initial values are set.
bool openWizard();

// The document total T and the tax account of the kind.
Money documentTotal(const WizardVars& w);
std::string taxAccount(DocKind kind);

// The lines of the document in posting order (lines without an account are left out).
std::vector<IvArgs> wizardLines(const WizardVars& w);

// The document's number is already booked for that party on the tax account.
bool duplicateDocument(const WizardVars& w);

// GASISTENTE: warns of a duplicate, posts the lines in one transaction into the voucher on
// screen and reloads it. False (with a message, nothing posted) when a fees receipt has
// deductions and its party no deductions account.
bool GASISTENTE();

}  // namespace talmero
