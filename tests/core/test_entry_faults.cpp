// Voucher entry where it used to go wrong: a work copy that cannot be written after the
// database committed, lines posted without their account's analysis kind, blank register
// settings, line dates outside the working month and a stale line key.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "maintenance/rebuild.h"
#include "platform/dbf.h"
#include "platform/text.h"
#include "posting/vouchercopy.h"
#include "posting/wizard.h"
#include "full_disk.h"
#include "posting_fixture.h"
#include "voucher_fixture.h"

namespace talmero::test {
namespace {

class EntryFaults : public VoucherTest {
 protected:
  void SetUp() override {
    VoucherTest::SetUp();
    S().VALIVAC = "4011101";
    S().VALIVAV = "4011101";
    S().VALIH = "4017201";
    S().NOMCIA4 = "2015";
    HABILITAR(true);
  }
  // Every balance the posting keeps.
  std::map<std::string, std::string> balances() {
    std::map<std::string, std::string> out;
    std::string cols;
    for (const char* c : {"debe", "haber", "debed", "haberd"}) cols += std::string(", ") + c + "05";
    for (auto r = db().query("SELECT cuenta" + cols + " FROM vkt_plan"); !r->eof(); r->next())
      for (const char* c : {"debe05", "haber05", "debed05", "haberd05"}) out[r->str("cuenta") + "." + c] = r->str(c);
    for (auto r = db().query("SELECT rut, saldos, saldod FROM vkt_pc"); !r->eof(); r->next()) {
      out[r->str("rut") + ".saldos"] = r->str("saldos");
      out[r->str("rut") + ".saldod"] = r->str("saldod");
    }
    for (auto r = db().query("SELECT mtv, mesc FROM vkt_vou"); !r->eof(); r->next())
      out[r->str("mtv") + ".mesc"] = r->str("mesc");
    return out;
  }
};

// The database committed the line; the work copy cannot follow: the person is told what
// failed, with its cause, and nothing escapes. The line and its balances stay.
TEST_F(EntryFaults, WorkCopyFailureAfterTheCommitIsShownNotThrown) {
  ASSERT_TRUE(newLine("6011101", M("10.00"), Money()));
  FullDisk full(workFile("vkt_vou.dbf"));
  ASSERT_TRUE(full.armed());
  prompts.clear();
  bool stored = false;
  EXPECT_NO_THROW(stored = newLine("6011101", M("25.00"), Money()));
  EXPECT_TRUE(stored);
  EXPECT_EQ(storedLines(), 2);
  EXPECT_EQ(planCol("6011101", "debe05"), M("35.00"));
  EXPECT_EQ(VV().VDEBS, M("35.00"));  // the totals follow the database
  ASSERT_EQ(prompts.of(BoxKind::Stop).size(), 1u);
  const std::string text = prompts.of(BoxKind::Stop)[0].text;
  EXPECT_NE(text.find("La línea quedó grabada en la base de datos"), std::string::npos) << text;
  EXPECT_NE(text.find("vkt_vou"), std::string::npos) << text;  // which table, and why
}

TEST_F(EntryFaults, WorkCopyFailureAfterADeletionOrAWizardDocumentIsShownNotThrown) {
  ASSERT_TRUE(newLine("6011101", M("10.00"), Money()));
  workCopy()->goTop();
  FullDisk full(workFile("vkt_vou.dbf"));
  ASSERT_TRUE(full.armed());
  prompts.clear();
  prompts.answers.push_back(1);
  EXPECT_NO_THROW(EXPECT_TRUE(BORRAAPUNTE()));
  EXPECT_EQ(storedLines(), 0);
  EXPECT_TRUE(prompts.saw("La línea quedó borrada de la base de datos"));

  db().execute("UPDATE vkt_var SET origen1 = '05'");
  readVoucherSettings();
  ASSERT_TRUE(openWizard());
  WZ().sl.W_PLAN = "6011101";
  WZ().m.W_MONTO1 = M("100.00");
  prompts.clear();
  EXPECT_NO_THROW(EXPECT_TRUE(GASISTENTE()));
  EXPECT_GT(storedLines(), 0);
  EXPECT_TRUE(prompts.saw("El documento del asistente quedó grabado en la base de datos"));
}

// Wizard documents and copies post with the account's analysis kind, as typed lines do:
// after typed lines, wizard documents, a copy, a change and a deletion the rebuild of every
// balance changes nothing.
TEST_F(EntryFaults, EveryWayOfPostingLeavesTheBalancesTheRebuildGives) {
  db().execute("UPDATE vkt_var SET origen1 = '05'");
  readVoucherSettings();
  VV().WCTA11 = "4212101";  // supplier account kept by document
  VV().WCTA12 = "4212101";
  const std::string supplier = "20100070970";

  ASSERT_TRUE(newLine("4212101", Money(), M("236.00"), 1, R("3.1"), supplier, "01", "F001-1"));
  ASSERT_TRUE(newLine("6011101", M("200.00"), Money(), 1, R("3.1")));
  ASSERT_TRUE(openWizard());
  WizardVars& w = WZ();
  w.sl.W_PLAN = "6011101";
  w.sl.W_RUT = supplier;
  w.WNUMERO = "F001-2";
  w.WMONEDA = "D";
  w.NTC = R("3.1234567");
  w.m.W_MONTO1 = M("500.00");
  w.m.W_IGV = M("90.00");
  ASSERT_TRUE(GASISTENTE());
  EXPECT_EQ(party(supplier, "saldod"), M("-590.00"));  // the wizard's supplier line counts

  CopyRequest req;
  req.W_NUMERO = "F001-3";
  req.W_FECHA = Date(2015, 5, 10);
  req.W_FECHAD = Date(2015, 5, 10);
  req.W_FECHAV = Date(2015, 6, 20);
  ASSERT_TRUE(copyVoucher(req).has_value());

  ASSERT_TRUE(VOUCHER(VV().NCOMP));
  workCopy()->goTop();
  while (!workCopy()->eof() && trim(workCopy()->str("cuenta")) != "4212101") workCopy()->skip(1);
  ASSERT_FALSE(workCopy()->eof());
  ASSERT_TRUE(beginLine(false));
  VV().L.NHABER = M("300.00");
  ASSERT_TRUE(INGDATA(false));
  workCopy()->goBottom();
  prompts.answers.push_back(1);
  ASSERT_TRUE(BORRAAPUNTE());

  expectBalancesMatchLines(db());
  const auto before = balances();
  rebuildBalances(db());
  EXPECT_EQ(balances(), before);
}

// A blank register setting matches no account: an ordinary line opens no register dialog.
TEST_F(EntryFaults, BlankRegisterSettingsMatchNoAccount) {
  S().VALIH = "";
  S().WCTA18 = " ";
  S().VALIVAC = "";
  S().VALIVAV = "";
  S().VALIT = "";
  int opened = 0;
  auto dialog = [&](LineVars&, bool) { ++opened; return true; };
  ASSERT_TRUE(newLine("6011101", M("100.00"), Money(), 1, Rate::fromInt(1), "", "", "", dialog));
  EXPECT_EQ(opened, 0);
  EXPECT_FALSE(isRegisterAccount("6011101"));
  EXPECT_EQ(lineCol(S().WWWMTV, "neto3"), "0");  // no invented fees amounts
  S().VALIH = "4017201";
  EXPECT_TRUE(isRegisterAccount("4017201"));
}

TEST_F(EntryFaults, LineDateFollowsTheVoucherDateRule) {
  const struct {
    const char* mm;
    Date date;
    bool accepted;
  } cases[] = {
      {"05", Date(2015, 5, 31), true},
      {"05", Date(2015, 12, 14), false},
      {"05", Date(2014, 5, 14), false},
      {"00", Date(2015, 1, 1), true},
      {"00", Date(2015, 2, 1), false},
      {"13", Date(2015, 12, 31), true},
      {"13", Date(2015, 11, 30), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.mm) + " " + c.date.toString());
    S().W_MMES = c.mm;
    S().WCFECHA = c.date;
    prompts.clear();
    EXPECT_EQ(beginLine(true), c.accepted);
    EXPECT_EQ(prompts.saw(kLineDateRefused), !c.accepted);
  }
  S().W_MMES = "05";
  EXPECT_EQ(storedLines(), 0);
}

// A line change hands its key to IV for that change only.
TEST_F(EntryFaults, LineChangeLeavesNoKeyForLaterPostings) {
  ASSERT_TRUE(newLine("6011101", M("10.00"), Money()));
  const std::string edited = S().WWWMTV;
  workCopy()->goTop();
  ASSERT_TRUE(beginLine(false));
  VV().L.NDEBE = M("12.00");
  ASSERT_TRUE(INGDATA(false));
  EXPECT_EQ(trim(S().WMTV), "");
  // A process that posts without resetting the key gets a new one.
  IvArgs a;
  a.cuenta = "6011101";
  a.debe = M("1.00");
  a.tc = Rate::fromInt(1);
  ASSERT_TRUE(IV(a));
  EXPECT_NE(S().WWWMTV, edited);
  EXPECT_EQ(lineCol(edited, "debe"), "1200");
  EXPECT_EQ(storedLines(), 2);
}

}  // namespace
}  // namespace talmero::test
