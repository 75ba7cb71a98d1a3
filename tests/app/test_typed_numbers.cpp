// Numbers typed into the rate and amount fields of every dialog, key by key as a person
// does: each text is read exactly or refused with its message, and a refused field keeps
// the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "controls.h"
#include "masters/master_window.h"
#include "masters/masters.h"
#include "masters/parameters_dialogs.h"
#include "posting/entry_fields.h"
#include "posting/line_dialog.h"
#include "posting/register_dialog.h"
#include "posting/wizard.h"
#include "posting/wizard_dialog.h"
#include "processes/pettycash_window.h"
#include "keyboard.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

using TypedNumbersTest = VoucherTest;

// What a field yields from its text once left.
using Reader = std::function<std::optional<int64_t>(QDialog*, QLineEdit*)>;

struct FieldKind {
  const char* name;
  const char* id;
  std::function<QDialog*()> make;
  bool rate;       // rate (units of 1e-7) or amount (cents)
  int decimals;    // of a rate's picture
  Reader read;
  bool negative = false;  // an amount field that takes a negative amount
};

std::optional<int64_t> rateRead(QDialog*, QLineEdit* e) {
  const std::optional<Rate> r = app::typedRateOf(e);
  return r ? std::optional<int64_t>(r->units()) : std::nullopt;
}
std::optional<int64_t> amountRead(QDialog*, QLineEdit* e) {
  const std::optional<Money> m = app::typedAmount(e);
  return m ? std::optional<int64_t>(m->cents()) : std::nullopt;
}

TEST_F(TypedNumbersTest, EveryRateAndAmountFieldReadsExactlyOrRefuses) {
  app::openMasterCache("vkt_tc");
  auto wizard = [] {
    openWizard();
    return new app::WizardDialog;
  };
  auto pettyCash = [] { return new app::DisbursementDialog(CashDocument{}, std::nullopt); };
  DailyRate daily;
  const std::vector<FieldKind> fields = {
      {"line, T.C.", "183", [] { return new app::LineDialog(true); }, true, 7, rateRead},
      {"wizard, T/C", "195", wizard, true, 3, rateRead},
      {"petty cash, T/C", "195", pettyCash, true, 3, rateRead},
      {"daily rate, Compra", "177", [&daily] { return app::makeDailyRateDialog(daily, true); }, true, 3, rateRead},
      {"month-end rate, Apertura", "173", [] { return new app::MonthRatesDialog(MonthEndRates{}); }, true, 3,
       [](QDialog* d, QLineEdit*) -> std::optional<int64_t> {
         return static_cast<app::MonthRatesDialog*>(d)->values().tcc[0].units();
       }},
      {"percentage, Impuesto", "208", [] { return new app::AccountParamsDialog(AccountParams{}); }, true, 2,
       [](QDialog* d, QLineEdit*) -> std::optional<int64_t> {
         return static_cast<app::AccountParamsDialog*>(d)->values().pigv.units() * 100;  // stored as a fraction
       }},
      {"line, Debe", "177", [] { return new app::LineDialog(true); }, false, 0, amountRead},
      {"line, Haber", "179", [] { return new app::LineDialog(true); }, false, 0, amountRead},
      {"register, first amount", "181", [] { return new app::RegisterDialog(VV().L, true); }, false, 0, amountRead,
       true},
      {"wizard, Monto 1", "179", wizard, false, 0, amountRead, true},
      {"wizard, register base", "198", wizard, false, 0, amountRead, true},
      {"petty cash, Monto 1", "179", pettyCash, false, 0, amountRead},
      {"petty cash, base", "198", pettyCash, false, 0, amountRead},
  };
  // The typed text, and what a rate field and an amount field make of it: the value and the
  // text shown once left, or nothing (refused, with the amount field's `refusal`).
  struct Typed {
    const char* text;
    std::optional<const char*> rate;
    std::optional<const char*> amount;
    const char* amountShown;
    const char* refusal = kAmountUnreadable;
  };
  const Typed typed[] = {
      {"3,38", std::nullopt, std::nullopt, nullptr},
      {"340", std::nullopt, "340", "340.00"},
      {"3.38", "3.38", "3.38", "3.38"},
      {"1,234.56", std::nullopt, "1234.56", "1,234.56"},
      {"10,5", std::nullopt, std::nullopt, nullptr},
      {"1,0,0", std::nullopt, std::nullopt, nullptr},
      {"2010007097", std::nullopt, std::nullopt, nullptr, kAmountTooLarge},  // a party code typed into the field
      {"-500", std::nullopt, "-500", "-500.00"},  // refused where the field takes no negative
  };
  // Texts that only amount fields are asked about: no more decimals than the picture's two.
  const Typed amountsOnly[] = {
      {"1.50", std::nullopt, "1.50", "1.50"},
      {"1.005", std::nullopt, std::nullopt, nullptr, kAmountTooManyDecimals},
      {"0.125", std::nullopt, std::nullopt, nullptr, kAmountTooManyDecimals},
      {"99.9999999", std::nullopt, std::nullopt, nullptr, kAmountTooManyDecimals},
      {"1.500", std::nullopt, std::nullopt, nullptr, kAmountTooManyDecimals},
      {"1.50 ", std::nullopt, "1.50", "1.50"},  // a blank after it, as pasted
      // past nine integer digits, however many: beyond what an amount can hold too
      {"12345678901234567", std::nullopt, std::nullopt, nullptr, kAmountTooLarge},
      {"123456789012345678901234", std::nullopt, std::nullopt, nullptr, kAmountTooLarge},
  };
  auto check = [this](const FieldKind& f, const Typed& t) {
    SCOPED_TRACE(std::string(f.name) + " <- " + t.text);
    prompts.clear();
    std::unique_ptr<QDialog> d(f.make());
    QLineEdit* e = typeAndLeave(d.get(), f.id, t.text);
    std::optional<const char*> expected = f.rate ? t.rate : t.amount;
    const char* why = t.refusal;
    if (!f.rate && !f.negative && expected && **expected == '-') {
      expected.reset();
      why = "El importe no puede ser negativo.";
    }
    if (!expected) {
      EXPECT_EQ(QApplication::focusWidget(), e)
          << "the field keeps the focus; it is at "
          << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "-")
          << (prompts.log.empty() ? "" : ", " + prompts.log.front().text);
      EXPECT_EQ(e->text(), t.text) << "every key lands";
      EXPECT_TRUE(prompts.saw(f.rate ? typedRateRefusal(2, f.decimals) : why))
          << (prompts.log.empty() ? "no message" : prompts.log.back().text);
      return;
    }
    EXPECT_NE(QApplication::focusWidget(), e);
    EXPECT_TRUE(prompts.of(BoxKind::Warning).empty()) << prompts.of(BoxKind::Warning).at(0).text;
    const int64_t want = f.rate ? Rate::parse(*expected)->units() : Money::parse(*expected)->cents();
    EXPECT_EQ(f.read(d.get(), e), want);
    if (!f.rate) {
      EXPECT_EQ(e->text(), t.amountShown);
    }
  };
  for (const FieldKind& f : fields) {
    for (const Typed& t : typed) check(f, t);
    if (!f.rate)
      for (const Typed& t : amountsOnly) check(f, t);
  }
}

// The whole way of the line dialog: what is typed is what the company keeps.
TEST_F(TypedNumbersTest, TheLineDialogStoresTheTypedRateAndAmount) {
  ASSERT_TRUE(beginLine(true));
  app::LineDialog d(true);
  typeAndLeave(&d, "178", "6011101");
  ASSERT_EQ(QApplication::focusWidget(), ctl(&d, "177"));
  keys("1,234.56");
  QTest::mouseClick(ctl<QRadioButton>(&d, "182"), Qt::LeftButton);  // Dólares
  QTest::mouseClick(ctl(&d, "183"), Qt::LeftButton);
  QTest::qWait(20);
  ASSERT_EQ(QApplication::focusWidget(), ctl(&d, "183"));
  key(Qt::Key_A, Qt::ControlModifier);
  keys("3.38");
  QTest::mouseClick(ctl<QPushButton>(&d, "111"), Qt::LeftButton);
  ASSERT_EQ(storedLines(), 1) << (prompts.log.empty() ? "" : prompts.log.back().text);
  const std::string key = S().WWWMTV;
  EXPECT_EQ(lineCol(key, "debe"), "123456");
  EXPECT_EQ(lineCol(key, "tc"), "33800000");
  EXPECT_EQ(planCol("6011101", "debe05"), M("4172.81"));
  EXPECT_EQ(workRows(), 1);
}

// The withholding flag of the register data takes 0, 1 or blank; anything else is refused
// with a message that says so, the focus kept in the field.
TEST_F(TypedNumbersTest, TheWithholdingFlagSaysWhatItTakes) {
  const struct {
    const char* typed;
    bool taken;
  } cases[] = {{"2", false}, {"S", false}, {"0", true}, {"1", true}, {"", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("Con Retención <- \"") + c.typed + "\"");
    prompts.clear();
    app::RegisterDialog d(VV().L, true);
    QLineEdit* e = typeAndLeave(&d, "135", c.typed);
    const auto warnings = prompts.of(BoxKind::Warning);
    if (c.taken) {
      EXPECT_NE(QApplication::focusWidget(), e);
      EXPECT_TRUE(warnings.empty()) << warnings.at(0).text;
      continue;
    }
    EXPECT_EQ(QApplication::focusWidget(), e);
    EXPECT_EQ(e->text().toStdString(), c.typed);
    ASSERT_EQ(warnings.size(), 1u) << "refused without a word";
    EXPECT_EQ(warnings[0].title, "Alert");
    EXPECT_NE(warnings[0].text.find("0, 1"), std::string::npos) << warnings[0].text;
    EXPECT_NE(warnings[0].text.find("blanco"), std::string::npos) << warnings[0].text;
  }
}

}  // namespace
}  // namespace talmero::test
