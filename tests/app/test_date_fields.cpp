// Date fields of the dialogs, typed and left as a person does: eight digits read as
// ddmmyyyy, a text that is no date (letters too) kept as typed and refused with a message
// that gives the format, and a day the calendar lacks refused as one that does not exist.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>

#include "controls.h"
#include "masters/master_window.h"
#include "masters/masters.h"
#include "posting/copy_dialog.h"
#include "posting/line_dialog.h"
#include "posting/register_dialog.h"
#include "posting/wizard.h"
#include "posting/wizard_dialog.h"
#include "processes/pettycash_window.h"
#include "session/report_dialog.h"
#include "keyboard.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

using DateFieldTest = VoucherTest;

TEST_F(DateFieldTest, EveryDateFieldReadsEightDigitsAndNamesTheFormat) {
  DailyRate rate;
  app::ReportChoices choices;
  app::openMasterCache("vkt_tc");
  const std::vector<std::tuple<const char*, const char*, std::function<QDialog*()>>> fields = {
      {"daily rate", "179", [&rate] { return app::makeDailyRateDialog(rate, true); }},
      {"line, document date", "4040", [] { return new app::LineDialog(true); }},
      {"line, due date", "4042", [] { return new app::LineDialog(true); }},
      {"register, document date", "177", [] { return new app::RegisterDialog(VV().L, true); }},
      {"register, deposit date", "122", [] { return new app::RegisterDialog(VV().L, true); }},
      {"wizard, document date", "187",
       [] {
         openWizard();
         return new app::WizardDialog;
       }},
      {"copy, voucher date", "4006", [] { return new app::CopyDialog; }},
      {"copy, document date", "180", [] { return new app::CopyDialog; }},
      {"petty cash, document date", "187",
       [] { return new app::DisbursementDialog(CashDocument{}, std::nullopt); }},
      {"pending documents, from", "183",
       [&choices] { return new app::ReportDialog("seleimp11", "ANALISIS", choices); }},
  };
  for (const auto& [name, id, make] : fields) {
    SCOPED_TRACE(name);
    {
      prompts.clear();
      std::unique_ptr<QDialog> d(make());
      QLineEdit* e = typeAndLeave(d.get(), id, "20052015");
      EXPECT_EQ(e->text(), "20/05/2015");
      EXPECT_FALSE(e->hasFocus());
      EXPECT_TRUE(prompts.of(BoxKind::Warning).empty()) << prompts.of(BoxKind::Warning).at(0).text;
    }
    for (const char* written : {"32052015", "xx/ab"}) {
      prompts.clear();
      std::unique_ptr<QDialog> d(make());
      QLineEdit* e = typeAndLeave(d.get(), id, written);
      EXPECT_TRUE(e->hasFocus()) << written;
      EXPECT_EQ(e->text().toStdString(), written) << "every key lands";
      EXPECT_TRUE(prompts.saw("dd/mm/aaaa")) << written;
    }
    for (const char* written : {"31/02/2015", "31042015"}) {
      prompts.clear();
      std::unique_ptr<QDialog> d(make());
      QLineEdit* e = typeAndLeave(d.get(), id, written);
      EXPECT_TRUE(e->hasFocus());
      EXPECT_TRUE(prompts.saw(" no existe: ese mes tiene ")) << written;
      EXPECT_FALSE(prompts.saw("dd/mm/aaaa")) << written;
    }
  }
}

// "Grabar" of a daily rate takes the date typed as eight digits.
TEST_F(DateFieldTest, DailyRateSavesADateTypedAsEightDigits) {
  app::openMasterCache("vkt_tc");
  DailyRate r;
  std::unique_ptr<QDialog> d(app::makeDailyRateDialog(r, true));
  d->show();
  ctl(d.get(), "179")->setText("10122015");
  ctl(d.get(), "178")->setText("3.5");
  ctl<QPushButton>(d.get(), "111")->click();
  ASSERT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(r.fecha, Date(2015, 12, 10));

  std::unique_ptr<QDialog> refused(app::makeDailyRateDialog(r, true));
  refused->show();
  ctl(refused.get(), "179")->setText("10/13/2015");
  ctl<QPushButton>(refused.get(), "111")->click();
  EXPECT_NE(refused->result(), QDialog::Accepted);
  EXPECT_TRUE(prompts.saw("dd/mm/aaaa"));
}

// A voucher date of the copy outside the working month and the later months of the year is
// refused with a word.
TEST_F(DateFieldTest, CopyDateOutsideTheYearSaysWhy) {
  S().NOMCIA4 = "2015";
  std::unique_ptr<QDialog> d(new app::CopyDialog);
  QLineEdit* e = typeAndLeave(d.get(), "4006", "10/04/2015");
  EXPECT_TRUE(e->hasFocus());
  EXPECT_EQ(prompts.of(BoxKind::Warning).size(), 1u);
}

}  // namespace
}  // namespace talmero::test
