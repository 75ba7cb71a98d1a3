// Year end: the closing voucher of month 13, the hand-off file of month 12 and the year
// opening of month 00, with their refusals.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "maintenance/rebuild.h"
#include "maintenance/yearend.h"
#include "platform/db.h"
#include "platform/dbf.h"
#include "posting_fixture.h"
#include "processes/revaluation.h"
#include "session/caches.h"
#include "session/session.h"

namespace fs = std::filesystem;

namespace talmero::test {
namespace {

Money m(const char* s) { return Money::parseOr0(s); }
Rate r(const char* s) { return Rate::parseOr0(s); }

const char* const kRuc = "20512345678";

// The posting fixture's company for the year 2015, with account types, the automatic
// origin "99", the result account 5911101 and December rates 3.38 (buying) / 3.41 (selling).
class YearEndTest : public PostingTest {
 protected:
  void SetUp() override {
    PostingTest::SetUp();
    S().W_RUTAACC = dbFile.string();
    addAccount(db(), "59");
    addAccount(db(), "5911101");
    db().execute(
        "UPDATE vkt_plan SET rnf = CASE WHEN cuenta LIKE '1%' THEN 'A' WHEN cuenta LIKE '4%' OR cuenta LIKE '5%' "
        "THEN 'P' ELSE 'R' END");
    db().execute("UPDATE vkt_plan SET sd = 'S' WHERE cuenta = '1041102'");
    db().execute("DELETE FROM vkt_to");
    db().execute("INSERT INTO vkt_to (tov, origen) VALUES ('01', 'COMPRAS'), ('99', 'AUTOMATICO')");
    db().execute("UPDATE vkt_var SET var33 = ?, var5 = '2015', toa = '99', var28 = '5911101', tcc12 = ?, tcv12 = ?",
                 {kRuc, r("3.38"), r("3.41")});
    S().VTOA = "99";
    S().VAUPD = "5911101";
    S().NOMCIA4 = "2015";
  }

  // Month columns of one account set straight (the balances the processes read).
  void setPlan(const std::string& cuenta, const std::string& mm, Money d, Money h, Money dd, Money hd) {
    db().execute("UPDATE vkt_plan SET debe" + mm + " = ?, haber" + mm + " = ?, debed" + mm + " = ?, haberd" + mm +
                     " = ? WHERE cuenta = ?",
                 {d, h, dd, hd, cuenta});
  }

  // Month columns of every account back to 0.
  void clearMonth(const std::string& mm) {
    db().execute("UPDATE vkt_plan SET debe" + mm + " = 0, haber" + mm + " = 0, debed" + mm + " = 0, haberd" + mm +
                 " = 0");
  }

  IvArgs document(const std::string& cuenta, Money debe, Money haber, const std::string& numero) {
    IvArgs a = line(cuenta, debe, haber);
    a.cta = "S";
    a.rut = "20100070970";
    a.doc = "01";
    a.numero = numero;
    a.tc = r("3.3");
    return a;
  }
  void post(const std::string& mm, const IvArgs& a) {
    S().W_MMES = mm;
    S().WMTV = " ";
    ASSERT_TRUE(IV(a));
  }

  // `n` level-3 accounts of type `rnf` under `prefix` ("60" gives 6000001 ...), each with a
  // balance in May.
  void addAccounts(const char* prefix, const char* rnf, int n) {
    db().execute(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
        "INSERT INTO vkt_plan (cuenta, nombre, bd, rnf, debe05, debed05) "
        "SELECT ? || printf('%05d', i), 'CUENTA', '3', ?, i * 1000, i * 300 FROM n",
        {n, prefix, rnf});
  }

  // Runs `body` in `copies` processes started at the same moment, each on its own
  // connection; answers their exit codes, sorted. The company is open again afterwards.
  std::vector<int> runAtOnce(int copies, const std::function<int()>& body) {
    S().OCON.reset();  // no connection crosses a fork
    std::vector<int> codes;
    int gate[2];
    if (pipe(gate) != 0) {
      ADD_FAILURE() << "pipe";
      return codes;
    }
    std::vector<pid_t> pids;
    for (int i = 0; i < copies; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        char go;
        close(gate[1]);
        if (read(gate[0], &go, 1) < 0) _exit(100);  // returns when the parent closes the gate
        S().OCON = std::make_shared<Database>(dbFile);
        const int code = body();
        S().OCON.reset();
        _exit(code);
      }
      if (pid > 0) pids.push_back(pid);
      else ADD_FAILURE() << "fork";
    }
    close(gate[0]);
    close(gate[1]);
    for (pid_t pid : pids) {
      int status = 0;
      const bool exited = waitpid(pid, &status, 0) == pid && WIFEXITED(status);
      codes.push_back(exited ? WEXITSTATUS(status) : -1);
    }
    std::sort(codes.begin(), codes.end());
    S().OCON = std::make_shared<Database>(dbFile);
    return codes;
  }

  std::vector<ScriptedPrompts::Entry> alertsWith(const std::string& part) {
    std::vector<ScriptedPrompts::Entry> out;
    for (const auto& e : prompts.of(BoxKind::Alert))
      if (e.text.find(part) != std::string::npos) out.push_back(e);
    return out;
  }
};

// The closing voucher of the Part's figures: one line per account with a balance of months
// 00 to 12 (month 13 ignored), at the rate soles ÷ dollars.
TEST_F(YearEndTest, ClosingPostsOneVoucherThatZeroesEachBalance) {
  struct Case {
    const char* cuenta;
    Money d, h, dd, hd;
    bool line;
    Money debe, haber;
    Rate tc;
  };
  const Case cases[] = {
      {"6011101", m("1000.00"), Money(), m("300.00"), Money(), true, Money(), m("1000.00"), r("3.3333333")},
      {"4011101", m("250.00"), m("250.00"), m("10.00"), m("10.00"), false, {}, {}, {}},  // balance 0
      {"1041102", m("500.00"), Money(), m("4.00"), Money(), false, {}, {}, {}},          // rate 125
      {"4212101", Money(), m("680.00"), Money(), m("200.00"), true, m("680.00"), Money(), r("3.4")},
      {"1212101", m("100.00"), Money(), Money(), Money(), true, Money(), m("100.00"), Rate()},
  };
  for (const Case& c : cases) {
    // half in January, half in December; month 13 does not count
    setPlan(c.cuenta, "01", Money::fromCents(c.d.cents() / 2), Money::fromCents(c.h.cents() / 2),
            Money::fromCents(c.dd.cents() / 2), Money::fromCents(c.hd.cents() / 2));
    setPlan(c.cuenta, "12", c.d - Money::fromCents(c.d.cents() / 2), c.h - Money::fromCents(c.h.cents() / 2),
            c.dd - Money::fromCents(c.dd.cents() / 2), c.hd - Money::fromCents(c.hd.cents() / 2));
    setPlan(c.cuenta, "13", m("7.00"), Money(), Money(), Money());
  }
  openCompany("13");
  S().W_RUTAACC = dbFile.string();
  S().NOMCIA4 = "2015";
  ASSERT_TRUE(CIERRE13());

  for (const Case& c : cases) {
    auto q = db().query("SELECT * FROM vkt_vou WHERE cuenta = ?", {c.cuenta});
    ASSERT_EQ(!q->eof(), c.line) << c.cuenta;
    if (!c.line) continue;
    EXPECT_EQ(q->str("mesv"), "13");
    EXPECT_EQ(q->str("t"), "99");
    EXPECT_EQ(q->integer("vou"), 1);
    EXPECT_EQ(q->str("glosa"), "Cierre de Periodo");
    EXPECT_EQ(q->str("moneda"), "S");
    EXPECT_EQ(q->str("fecha"), "2015-12-31");
    EXPECT_EQ(q->str("fechad"), "2015-12-31");
    EXPECT_EQ(q->money("debe"), c.debe) << c.cuenta;
    EXPECT_EQ(q->money("haber"), c.haber) << c.cuenta;
    EXPECT_EQ(q->rate("tc"), c.tc) << c.cuenta;
  }
  // posting moved month 13: soles, and dollars as amount ÷ rate
  EXPECT_EQ(planCol("6011101", "haber13"), m("1000.00"));
  EXPECT_EQ(planCol("6011101", "haberd13"), m("300.00"));
  EXPECT_EQ(planCol("60", "haber13"), m("1000.00"));
  EXPECT_EQ(alertsWith("Verificar TC de cierre para la cuenta: ").size(), 1u);
  EXPECT_EQ(alertsWith("Verificar TC de cierre para la cuenta: ")[0].text, "Verificar TC de cierre para la cuenta: 1041102");
  EXPECT_TRUE(prompts.saw("Proceso concluido"));

  // A second closing is refused, naming the first voucher; nothing moves.
  prompts.clear();
  const int64_t lines = count("SELECT COUNT(*) FROM vkt_vou");
  EXPECT_FALSE(CIERRE13());
  auto stops = prompts.of(BoxKind::Stop);
  ASSERT_EQ(stops.size(), 1u);
  EXPECT_NE(stops[0].text.find("voucher 1 del origen 99"), std::string::npos) << stops[0].text;
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou"), lines);
  EXPECT_EQ(count("SELECT numero13 FROM vkt_to WHERE tov = '99'"), 1);
}

// Two copies started together on a company with thousands of balances: one posts the
// closing voucher, the other waits for it and is refused.
TEST_F(YearEndTest, TwoCopiesClosingAtOnceClose) {
  addAccounts("60", "R", 3000);
  setPlan("4011101", "05", Money(), m("1234.56"), Money(), m("370.00"));
  S().W_MMES = "13";
  S().VKT_MTV = "DEMO 13200000";
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    db().execute("DELETE FROM vkt_vou");
    db().execute("UPDATE vkt_plan SET debe13 = 0, haber13 = 0, debed13 = 0, haberd13 = 0");
    db().execute("UPDATE vkt_to SET numero13 = 0");
    const std::vector<int> results = runAtOnce(2, [this] {
      prompts.clear();
      if (CIERRE13()) return 0;
      return prompts.saw("El cierre de cuentas ya se realizó: es el voucher 1 del origen 99") ? 1 : 2;
    });
    EXPECT_EQ(results, (std::vector<int>{0, 1})) << "0 posted, 1 refused naming voucher 1";
    EXPECT_EQ(count("SELECT COUNT(DISTINCT vou) FROM vkt_vou WHERE mesv = '13'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou WHERE mesv = '13'"), 3001);
    EXPECT_EQ(count("SELECT numero13 FROM vkt_to WHERE tov = '99'"), 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_plan WHERE bd = '3' AND debe05 + debe13 <> haber05 + haber13"), 0)
        << "every balance closed once";
  }
}

TEST_F(YearEndTest, ClosingWithoutTheAutomaticOriginPostsNothing) {
  setPlan("6011101", "05", m("10.00"), Money(), m("3.00"), Money());
  openCompany("13");
  S().W_RUTAACC = dbFile.string();
  S().NOMCIA4 = "2015";
  for (const char* origin : {"77", ""}) {
    prompts.clear();
    S().VTOA = origin;
    EXPECT_FALSE(CIERRE13());
    ASSERT_EQ(prompts.of(BoxKind::Stop).size(), 1u) << origin;
    EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou"), 0) << origin;
    EXPECT_EQ(planCol("6011101", "haber13"), Money()) << origin;
  }
}

TEST_F(YearEndTest, MonthChecksOfTheMenuEntries) {
  struct Case {
    const char* month;
    bool closing, handOff, opening;
  };
  const Case cases[] = {{"13", true, false, false}, {"12", false, true, false}, {"00", false, false, true},
                        {"05", false, false, false}};
  for (const Case& c : cases) {
    S().W_MMES = c.month;
    prompts.clear();
    EXPECT_EQ(closingAllowed(), c.closing) << c.month;
    EXPECT_EQ(handOffAllowed(), c.handOff) << c.month;
    EXPECT_FALSE(openingAllowed()) << "no hand-off file yet";
    for (const auto& e : prompts.of(BoxKind::Alert)) EXPECT_EQ(e.title, "ALERTA");
    EXPECT_EQ(prompts.saw("Primero tiene que realizar el cierre de datos"), c.opening) << c.month;
  }
  EXPECT_TRUE(prompts.saw("Este proceso solo se realiza en el mes 13 Cierre"));
  EXPECT_TRUE(prompts.saw("Este proceso solo se realiza en el mes 12 Diciembre"));
  EXPECT_TRUE(prompts.saw("Este proceso solo se realiza en el mes 00 Apertura"));
}

// Rows of the hand-off file, in record order.
struct FileRow {
  std::string t, mesv, cuenta, moneda, glosa, rut, doc, numero, mpago, tdnom, tonom;
  int64_t vou;
  Money debe, haber;
  Rate tc;
  Date fecha;
};
std::vector<FileRow> handOffRows() {
  std::vector<FileRow> out;
  auto t = DbfTable::open(handOffFile());
  EXPECT_EQ(t->fields().size(), 109u);
  for (t->goTop(); !t->eof(); t->skip())
    out.push_back({t->str("t"), t->str("mesv"), t->str("cuenta"), t->str("moneda"), t->str("glosa"), t->str("rut"),
                   t->str("doc"), t->str("numero"), t->str("mpago"), t->str("tdnom"), t->str("tonom"),
                   t->integer("vou"), t->money("debe"), t->money("haber"), t->rate("tc"), t->date("fecha")});
  return out;
}

class HandOffTest : public YearEndTest {
 protected:
  struct Balance {
    const char* cuenta;
    Money soles, dollars;  // positive: debit
  };
  // Only these balances, all in April.
  void setBalances(const std::vector<Balance>& balances) {
    db().execute("UPDATE vkt_plan SET debe04 = 0, haber04 = 0, debed04 = 0, haberd04 = 0");
    for (const Balance& b : balances)
      setPlan(b.cuenta, "04", b.soles > Money() ? b.soles : Money(), b.soles > Money() ? Money() : -b.soles,
              b.dollars > Money() ? b.dollars : Money(), b.dollars > Money() ? Money() : -b.dollars);
  }
  // A November invoice of 1,180.00 paid 500.00 in December, a fully paid one, an open line
  // of month 13, a dollar bank account kept in soles 3,400.00 / 1,000.00, a liability, and
  // an expense account (type R).
  void postYear() {
    post("11", document("4212101", Money(), m("1180.00"), "F001-1"));
    post("12", document("4212101", m("500.00"), Money(), "F001-1"));
    post("11", document("4212101", Money(), m("200.00"), "F001-2"));
    post("12", document("4212101", m("200.00"), Money(), "F001-2"));
    post("13", document("4212101", Money(), m("50.00"), "F001-3"));
    setPlan("1041102", "03", m("3400.00"), Money(), m("1000.00"), Money());
    setPlan("4011101", "06", Money(), m("180.00"), Money(), m("54.55"));
    setPlan("6011101", "07", m("999.00"), Money(), m("300.00"), Money());
    S().W_MMES = "12";
  }

  // Whatever the hand-off writes, the opening reads back: the file just written is opened in
  // this company made the next year's (2016, no lines of 2015), and month 00 then holds the
  // file's rows (but the empty ones of the opening voucher), each account's month-00 columns being its rows in soles and in dollars, and
  // the month squares in soles. Answers each account's month-00 balance (soles, dollars).
  // Afterwards the company is back on December 2015, without lines or balances.
  std::map<std::string, std::pair<Money, Money>> expectOpensAgain() {
    std::map<std::string, std::pair<Money, Money>> opened00;
    std::vector<std::string> want;
    std::map<std::string, LineAmounts> sums;
    for (const FileRow& row : handOffRows()) {
      if (row.t == "00" && row.debe.isZero() && row.haber.isZero()) continue;  // carries nothing: not posted
      want.push_back(row.cuenta + " " + row.moneda + " " + row.debe.toString() + " " + row.haber.toString() + " " +
                     row.tc.toString(7));
      const LineAmounts a = convertLine(row.debe, row.haber, row.tc, row.moneda);
      LineAmounts& s = sums[row.cuenta];
      s = {s.debe + a.debe, s.haber + a.haber, s.debed + a.debed, s.haberd + a.haberd};
    }
    db().execute("DELETE FROM vkt_vou");
    db().execute("UPDATE vkt_var SET var5 = '2016'");
    S().NOMCIA4 = "2016";
    S().W_MMES = "00";
    prompts.clear();
    const bool opened = APER2({}, Date(2016, 1, 1));
    EXPECT_TRUE(opened) << (prompts.of(BoxKind::Stop).empty() ? "" : prompts.of(BoxKind::Stop)[0].text);
    std::vector<std::string> got;
    for (auto q = db().query("SELECT * FROM vkt_vou WHERE mesv = '00'"); !q->eof(); q->next())
      got.push_back(q->str("cuenta") + " " + q->str("moneda") + " " + q->money("debe").toString() + " " +
                    q->money("haber").toString() + " " + q->rate("tc").toString(7));
    std::sort(want.begin(), want.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, want);
    LineAmounts total;
    for (auto q = db().query("SELECT * FROM vkt_plan WHERE bd = '3'"); opened && !q->eof(); q->next()) {
      const LineAmounts s = sums[q->str("cuenta")];
      EXPECT_EQ(q->money("debe00"), s.debe) << q->str("cuenta");
      EXPECT_EQ(q->money("haber00"), s.haber) << q->str("cuenta");
      EXPECT_EQ(q->money("debed00"), s.debed) << q->str("cuenta");
      EXPECT_EQ(q->money("haberd00"), s.haberd) << q->str("cuenta");
      total.debe += s.debe;
      total.haber += s.haber;
      opened00[q->str("cuenta")] = {s.debe - s.haber, s.debed - s.haberd};
    }
    EXPECT_EQ(total.debe, total.haber) << "month 00 square in soles";
    db().execute("DELETE FROM vkt_vou");
    rebuildBalances(db());
    db().execute("UPDATE vkt_var SET var5 = '2015'");
    S().NOMCIA4 = "2015";
    S().W_MMES = "12";
    return opened00;
  }
};

TEST_F(HandOffTest, CarriesOpenDocumentsBalancesAndTheBalancingRow) {
  postYear();
  ASSERT_TRUE(CIERRE2());
  EXPECT_TRUE(prompts.saw("Proceso concluido"));
  const auto rows = handOffRows();
  ASSERT_EQ(rows.size(), 5u);
  // the partly paid invoice: both lines, own currency, December selling rate (account 4…)
  for (int i : {0, 1}) {
    EXPECT_EQ(rows[i].cuenta, "4212101");
    EXPECT_EQ(rows[i].numero, "F001-1");
    EXPECT_EQ(rows[i].rut, "20100070970");
    EXPECT_EQ(rows[i].doc, "01");
    EXPECT_EQ(rows[i].t, "");
    EXPECT_EQ(rows[i].mesv, "00");
    EXPECT_EQ(rows[i].vou, 1);
    EXPECT_EQ(rows[i].moneda, "S");
    EXPECT_EQ(rows[i].tc, r("3.41"));
    EXPECT_EQ(rows[i].fecha, Date(2015, 1, 1));
  }
  EXPECT_EQ(rows[0].haber, m("1180.00"));
  EXPECT_EQ(rows[1].debe, m("500.00"));
  // the dollar bank account: in dollars at 3.4, "-" codes and payment means 999
  const FileRow& bank = rows[2];
  EXPECT_EQ(bank.cuenta, "1041102");
  EXPECT_EQ(bank.moneda, "D");
  EXPECT_EQ(bank.debe, m("1000.00"));
  EXPECT_EQ(bank.tc, r("3.4"));
  EXPECT_EQ(bank.t, "00");
  EXPECT_EQ(bank.glosa, "ASIENTO DE APERTURA");
  for (const std::string& f : {bank.rut, bank.doc, bank.numero}) EXPECT_EQ(f, "-");
  EXPECT_EQ(bank.mpago, "999");
  // a soles liability
  EXPECT_EQ(rows[3].cuenta, "4011101");
  EXPECT_EQ(rows[3].moneda, "S");
  EXPECT_EQ(rows[3].haber, m("180.00"));
  EXPECT_EQ(rows[3].tc, r("3.299725"));
  EXPECT_EQ(rows[3].rut, "");
  // balancing row: soles sides 3,400.00 against 680.00 + 180.00; the expense (type R) is out
  const FileRow& result = rows[4];
  EXPECT_EQ(result.cuenta, "5911101");
  EXPECT_EQ(result.moneda, "S");
  EXPECT_EQ(result.haber, m("2540.00"));
  EXPECT_EQ(result.debe, Money());
  // 2,540.00 ÷ (1,000.00 − 1,180.00 ÷ 3.41 + 500.00 ÷ 3.41 − 54.55): the rows as the opening
  // converts them square in dollars too, not only the booked dollar balances
  EXPECT_EQ(result.tc, r("3.4046432"));
  Money dollars;
  for (const FileRow& row : rows) {
    const bool d = row.moneda == "D";
    dollars += (d ? row.debe : divRate(row.debe, row.tc)) - (d ? row.haber : divRate(row.haber, row.tc));
  }
  EXPECT_EQ(dollars, Money());
  // every row names the company and year it comes from
  for (const FileRow& row : rows) {
    EXPECT_EQ(row.tdnom, kRuc);
    EXPECT_EQ(row.tonom, "2015");
  }
  expectOpensAgain();
}

TEST_F(HandOffTest, EqualSidesGiveABalancingRowOfZero) {
  setPlan("1041102", "03", m("100.00"), Money(), m("30.00"), Money());
  setPlan("4011101", "03", Money(), m("100.00"), Money(), m("30.00"));
  ASSERT_TRUE(CIERRE2());
  const auto rows = handOffRows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[2].cuenta, "5911101");
  EXPECT_EQ(rows[2].debe, Money());
  EXPECT_EQ(rows[2].haber, Money());
  EXPECT_EQ(rows[2].tc, Rate());
  expectOpensAgain();
}

// Files a hand-off left in the folder besides the hand-off file itself.
std::vector<std::string> strayFiles() {
  std::vector<std::string> out;
  for (const auto& e : fs::directory_iterator(fs::current_path())) {
    const std::string name = e.path().filename().string();
    if (name != "vkt_v99.dbf" && name.rfind("v99", 0) == 0) out.push_back(name);
  }
  return out;
}

std::string fileText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Open documents, in soles or dollars, need the December rate of their side (buying for
// accounts below "4", selling for the others): a rate of 0 would open them at 0, so it
// refuses, naming the rates to enter, and the earlier file stays as it was.
TEST_F(HandOffTest, ADecemberRateOfZeroThatAnOpenDocumentNeedsRefuses) {
  struct Doc {
    const char* cuenta;
    const char* moneda;
  };
  struct Case {
    const char* name;
    std::vector<Doc> docs;
    const char* tcc12;
    const char* tcv12;
    const char* refusal;  // nullptr: the file is written
  };
  const char* const both =
      "Los tipos de cambio de cierre de Compra y de Venta del mes 12 (DICIEMBRE) son 0: ingréselos en Parámetros "
      "Actualización de Moneda Extranjera. No se generó el archivo de cierre.";
  const Case cases[] = {
      {"dollar asset, buying 0", {{"1212102", "D"}}, "0", "3.41", "de Compra del mes 12 (DICIEMBRE) es 0"},
      {"dollar liability, selling 0", {{"4212101", "D"}}, "3.38", "0", "de Venta del mes 12 (DICIEMBRE) es 0"},
      {"dollar asset, selling 0 not needed", {{"1212102", "D"}}, "3.38", "0", nullptr},
      {"soles liability, both 0", {{"4212101", "S"}}, "0", "0",
       "El tipo de cambio de cierre de Venta del mes 12 (DICIEMBRE) es 0: ingréselo en Parámetros Actualización de "
       "Moneda Extranjera. No se generó el archivo de cierre."},
      {"soles asset, buying 0", {{"1212101", "S"}}, "0", "3.41", "de Compra del mes 12 (DICIEMBRE) es 0"},
      {"soles liability, buying 0 not needed", {{"4212101", "S"}}, "0", "3.41", nullptr},
      {"soles and dollar documents, both 0", {{"1212101", "S"}, {"4212101", "D"}}, "0", "0", both},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db().execute("DELETE FROM vkt_vou");
    db().execute("UPDATE vkt_var SET tcc12 = ?, tcv12 = ?", {r(c.tcc12), r(c.tcv12)});
    for (const Doc& d : c.docs) {
      IvArgs doc = document(d.cuenta, Money(), m("1180.00"), "F001-7");
      doc.moneda = d.moneda;
      post("11", doc);
    }
    S().W_MMES = "12";
    { std::ofstream(handOffFile(), std::ios::binary) << "earlier file"; }
    prompts.clear();
    prompts.answers = {1};  // go on without December's revaluation
    EXPECT_EQ(CIERRE2(), c.refusal == nullptr);
    if (c.refusal) {
      ASSERT_EQ(prompts.of(BoxKind::Stop).size(), 1u);
      EXPECT_NE(prompts.of(BoxKind::Stop)[0].text.find(c.refusal), std::string::npos)
          << prompts.of(BoxKind::Stop)[0].text;
      EXPECT_EQ(fileText(handOffFile()), "earlier file");
      EXPECT_TRUE(prompts.of(BoxKind::NoYes).empty()) << "refused before the question";
      EXPECT_FALSE(prompts.saw("Proceso concluido"));
    } else {
      const auto rows = handOffRows();
      ASSERT_FALSE(rows.empty());
      EXPECT_EQ(rows[0].cuenta, c.docs[0].cuenta);
      EXPECT_FALSE(rows[0].tc.isZero());
      expectOpensAgain();
    }
    EXPECT_EQ(strayFiles(), std::vector<std::string>());
  }
}

// Open dollar documents without a revaluation of December: a question whose default (No)
// stops before anything is written. A run that found every document at December's rates
// posts no line and still counts.
TEST_F(HandOffTest, AsksWhenDecemberWasNotRevalued) {
  enum Revaluation { kNone, kPostedLines, kPostedNothing, kOtherVouchers, kOtherVouchersWithAGap };
  struct Case {
    const char* name;
    Revaluation revaluation;
    int answer;
    bool asked, written;
  };
  const Case cases[] = {
      {"not revalued, No", kNone, 0, true, false},
      {"not revalued, Yes", kNone, 1, true, true},
      {"revalued", kPostedLines, 0, false, true},
      {"revalued, nothing to post", kPostedNothing, 0, false, true},
      {"five automatic vouchers with lines, not revalued", kOtherVouchers, 0, true, false},
      {"automatic vouchers 1 and 5, 2 to 4 deleted: not revalued", kOtherVouchersWithAGap, 0, true, false},
  };
  // November's rates equal December's: the November invoice needs no difference.
  db().execute("UPDATE vkt_var SET tcc11 = tcc12, tcv11 = tcv12");
  S().VAUDC = "6011101";
  S().VAPDC = "6011101";
  S().FLAGMES = "N";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db().execute("DELETE FROM vkt_vou");
    for (const char* mm : {"11", "12"}) clearMonth(mm);
    db().execute("UPDATE vkt_to SET numero12 = 0");
    fs::remove(handOffFile());
    IvArgs doc = document("4212101", Money(), m("100.00"), "F001-8");
    doc.moneda = "D";
    post("11", doc);
    S().W_MMES = "12";
    if (c.revaluation == kPostedLines) {
      IvArgs dcs = line("1041102", m("3.00"), Money());
      dcs.t = "99";
      dcs.tc = Rate();
      dcs.glosa = "DCS Diferencia de cambio";
      post("12", dcs);
    } else if (c.revaluation == kPostedNothing) {
      const auto run = runRevaluation();
      ASSERT_TRUE(run);
      EXPECT_EQ(run->vouchers, (std::vector<int64_t>{1, 2, 3, 4}));
      EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou WHERE mesv = '12'"), 0) << "the run posted no line";
    } else if (c.revaluation != kNone) {
      // numbers 1 to 5 of the automatic origin taken by other processes
      for (int64_t vou = 1; vou <= 5; ++vou) {
        if (c.revaluation == kOtherVouchersWithAGap && vou > 1 && vou < 5) continue;
        IvArgs a = line("6011101", m("1.00"), Money());
        a.t = "99";
        a.vou = vou;
        post("12", a);
      }
      db().execute("UPDATE vkt_to SET numero12 = 5 WHERE tov = '99'");
    }
    prompts.clear();
    prompts.answers = {c.answer};
    EXPECT_EQ(CIERRE2(), c.written);
    const auto asked = prompts.of(BoxKind::NoYes);
    ASSERT_EQ(asked.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(asked[0].text.rfind("No se realizó la diferencia de cambio de Diciembre", 0), 0u);
    }
    EXPECT_EQ(fs::exists(handOffFile()), c.written);
    if (c.written) expectOpensAgain();
  }
}

// The balancing row squares the file in dollars too, in a profit or a loss year. When a
// difference of a cent makes that rate too large for the file's tc field, the row takes the
// rate of the booked dollar balances (0 for a difference of 0), the year is still handed off
// and the closing message says what the opening lacks in dollars, after naming the accounts
// whose dollars the file carries otherwise than booked.
TEST_F(HandOffTest, TheBalancingRowSquaresTheFileInDollars) {
  struct Case {
    const char* name;
    std::vector<Balance> balances;
    Money debe, haber;
    Rate tc;
    Money off;         // dollars of the file, debits less credits
    std::string note;  // said after "Proceso concluido", or empty
  };
  // What the opening lacks in dollars, the rate that would square it and the one written.
  auto note = [](const char* off, const char* squaring, const char* written) {
    return std::string("\n\nLa apertura no cuadrará en dólares por US$ ") + off +
           ": el tipo de cambio que la cuadra (" + squaring + ") no cabe en el archivo de cierre, y la cuenta 5911101 "
           "pasa al tipo de cambio " + written + ".";
  };
  // The accounts carried otherwise than booked.
  auto named = [](const char* accounts) {
    return std::string("\n\nLa cuenta 5911101 recibe en la apertura la diferencia entre el saldo de estas cuentas y lo "
                       "que el archivo de cierre lleva de ellas (sus documentos pendientes al tipo de cambio de "
                       "cierre, o su saldo en soles a su tipo de cambio), para que la apertura cuadre:") +
           accounts;
  };
  const Case cases[] = {
      {"loss year",
       {{"1041102", m("100.00"), m("30.00")}, {"4011101", m("-300.00"), m("-90.00")}},
       m("200.00"),
       Money(),
       r("3.3333333"),
       Money(),
       ""},
      {"profit year",
       {{"1041102", m("300.00"), m("90.00")}, {"4011101", m("-100.00"), m("-30.00")}},
       Money(),
       m("200.00"),
       r("3.3333333"),
       Money(),
       ""},
      {"soles profit, dollar loss: a negative rate",
       {{"1041102", m("1000.00"), m("285.71")}, {"4011101", m("-960.00"), m("-300.00")}},
       Money(),
       m("40.00"),
       r("-2.7991603"),
       Money(),
       ""},
      {"soles loss, dollar profit: a negative rate",
       {{"1041102", m("960.00"), m("300.00")}, {"4011101", m("-1000.00"), m("-285.71")}},
       m("40.00"),
       Money(),
       r("-2.7991603"),
       Money(),
       ""},
      {"a cent asks for a rate of 10000",
       {{"1041102", m("1234667.94"), m("370370.38")}, {"5011101", m("-1234567.94"), m("-370370.38")}},
       Money(),
       m("100.00"),
       Rate(),
       m("0.01"),
       named("\n5011101: saldo S/ -1,234,567.94 / US$ -370,370.38, pasa como S/ -1,234,567.94 / US$ -370,370.37 "
             "(tipo de cambio 3.3333334)") +
           note("0.01", "10000.0000000", "0.0000000")},
      {"a cent asks for a rate of -10000; the booked dollars give 3.3333333",
       {{"1041102", m("1234667.79"), m("370370.38")},
        {"5011101", m("-1234567.79"), m("-370370.38")},
        {"4011101", Money(), m("30.00")}},
       Money(),
       m("100.00"),
       r("3.3333333"),
       m("-30.01"),
       named("\n4011101: saldo S/ 0.00 / US$ 30.00, pasa como S/ 0.00 / US$ 0.00 (su saldo en soles es 0)"
             "\n5011101: saldo S/ -1,234,567.79 / US$ -370,370.38, pasa como S/ -1,234,567.79 / US$ -370,370.39 "
             "(tipo de cambio 3.3333329)") +
           note("30.01", "-10000.0000000", "3.3333333")},
      {"neither the squaring rate nor the booked one fit: rate 0",
       {{"1041102", m("3000.00"), m("1000.00")}, {"4011101", m("-2900.00"), m("-999.99")}},
       Money(),
       m("100.00"),
       Rate(),
       m("0.01"),
       note("0.01", "10000.0000000", "0.0000000")},
      {"a rate of -1000 leaves no room for its sign",
       {{"1041102", m("3000.00"), m("1000.00")}, {"4011101", m("-2990.00"), m("-1000.01")}},
       Money(),
       m("10.00"),
       Rate(),
       m("-0.01"),
       note("0.01", "-1000.0000000", "0.0000000")},
      {"a soles result of 0 beside a dollar one: no rate can carry it",
       {{"1041102", m("1000.00"), m("300.00")}, {"4011101", m("-1000.00"), m("-290.00")}},
       Money(),
       Money(),
       Rate(),
       m("10.00"),
       "\n\nLa apertura no cuadrará en dólares por US$ 10.00: el resultado del ejercicio es 0 en soles y no en "
       "dólares, y ningún tipo de cambio pasa dólares a la cuenta 5911101 sin soles."},
  };
  addAccount(db(), "50");
  addAccount(db(), "5011101");
  db().execute("UPDATE vkt_plan SET rnf = 'P' WHERE cuenta LIKE '5%'");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setBalances(c.balances);
    { std::ofstream(handOffFile(), std::ios::binary) << "earlier file"; }
    prompts.clear();
    ASSERT_TRUE(CIERRE2());
    const auto rows = handOffRows();
    ASSERT_FALSE(rows.empty());
    const FileRow& result = rows.back();
    EXPECT_EQ(result.cuenta, "5911101");
    EXPECT_EQ(result.debe, c.debe);
    EXPECT_EQ(result.haber, c.haber);
    EXPECT_EQ(result.tc.toString(7), c.tc.toString(7));
    Money dollars;
    for (const FileRow& row : rows) {
      const LineAmounts a = convertLine(row.debe, row.haber, row.tc, row.moneda);
      dollars += a.debed - a.haberd;
    }
    EXPECT_EQ(dollars, c.off);
    const auto alerts = prompts.of(BoxKind::Alert);
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].text, "Proceso concluido" + c.note);
    expectOpensAgain();
  }
}

// The 99.99 limit is for the account rows (alert, rate 1); the balancing row takes the
// rate its differences give.
TEST_F(HandOffTest, RateLimitOfTheAccountRowsOnly) {
  struct Case {
    const char* name;
    std::vector<Balance> balances;
    const char* cuenta;  // its first row is looked at
    Money debe, haber;
    Rate tc;
    const char* alert;
  };
  const Case cases[] = {
      {"account above the limit",
       {{"1041101", m("500.00"), m("4.00")}},
       "1041101",
       m("500.00"),
       Money(),
       r("1"),
       "Verificar operaciones cuenta 1041101 TC=125.00"},
      {"dollar account without dollars", {{"1041102", m("50.00"), Money()}}, "1041102", Money(), Money(), Rate(),
       nullptr},
      {"balancing row at 120",
       {{"1041101", m("1600.00"), m("20.00")}, {"4011101", m("-100.00"), m("-7.50")}},
       "5911101",
       Money(),
       m("1500.00"),
       r("120"),
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setBalances(c.balances);
    prompts.clear();
    ASSERT_TRUE(CIERRE2());
    bool found = false;
    for (const FileRow& row : handOffRows()) {
      if (row.cuenta != c.cuenta || found) continue;
      found = true;
      EXPECT_EQ(row.debe, c.debe);
      EXPECT_EQ(row.haber, c.haber);
      EXPECT_EQ(row.tc, c.tc);
    }
    EXPECT_TRUE(found);
    const auto alerts = alertsWith("Verificar operaciones");
    ASSERT_EQ(alerts.size(), c.alert ? 1u : 0u);
    if (c.alert) {
      EXPECT_EQ(alerts[0].text, c.alert);
    }
    expectOpensAgain();
  }
}

// The opening squares in soles and every balance opens as booked. A dollar-kept account whose
// soles its dollars and 7-decimal rate cannot give to the cent gets the rest in a soles row
// at rate 0 (as an exchange difference is posted). What the file carries otherwise than booked
// goes to the balancing row, and the closing message names each such account in both
// currencies: open documents that the December rate carries at other soles or other dollars
// than their account's balance (worth less or more; a balance of S/ 0 too), and a soles-kept
// account whose dollars its soles at a 7-decimal rate do not give. An open line is carried
// as posted, a negative amount included.
TEST_F(HandOffTest, TheOpeningSquaresInSolesAndCarriesEachBalance) {
  struct Opened {
    const char* cuenta;
    Money soles, dollars;
  };
  struct SolesLine {  // of the account's document F001-9
    const char* mm;
    const char* cuenta;
    Money debe, haber;
    const char* tc;
  };
  struct Case {
    const char* name;
    std::vector<Balance> balances;
    const char* dollarDocument;  // US$ 100.00 of November at 3.30 on this account, December not revalued
    std::vector<Opened> opened;
    std::string note;  // said after "Proceso concluido", or empty
    std::vector<SolesLine> solesLines = {};
  };
  const std::string differences =
      "\n\nLa cuenta 5911101 recibe en la apertura la diferencia entre el saldo de estas cuentas y lo que el archivo "
      "de cierre lleva de ellas (sus documentos pendientes al tipo de cambio de cierre, o su saldo en soles a su tipo "
      "de cambio), para que la apertura cuadre:";
  const Case cases[] = {
      {"dollars at 3.3950616 give S/ 1,234,567.88 of 1,234,567.89",
       {{"1041102", m("1234567.89"), m("363636.37")}, {"4011101", m("-1000000.00"), m("-290000.00")}},
       nullptr,
       {{"1041102", m("1234567.89"), m("363636.37")}, {"5911101", m("-234567.89"), m("-73636.37")}},
       ""},
      {"a dollar account above the rate limit goes at rate 1",
       {{"1041102", m("500.00"), m("4.00")}},
       nullptr,
       {{"1041102", m("500.00"), m("4.00")}},
       ""},
      {"a dollar account without dollars", {{"1041102", m("50.00"), Money()}}, nullptr,
       {{"1041102", m("50.00"), Money()}}, ""},
      {"a dollar account whose soles balance is 0 opens at 0 / 0, named",
       {{"1041102", Money(), m("5.00")}, {"1041101", m("100.00"), m("30.00")}},
       nullptr,
       {{"1041102", Money(), Money()}},
       differences + "\n1041102: saldo S/ 0.00 / US$ 5.00, pasa como S/ 0.00 / US$ 0.00 (su saldo en soles es 0)"},
      {"an open dollar payable that December did not revalue: documents worth less",
       {},
       "4212101",
       {{"4212101", m("-341.00"), m("-100.00")}, {"5911101", m("341.00"), m("100.00")}},
       differences + "\n4212101: saldo S/ -330.00 / US$ -100.00, documentos S/ -341.00 / US$ -100.00"},
      {"an open dollar receivable that December did not revalue: documents worth more",
       {},
       "1212101",
       {{"1212101", m("338.00"), m("100.00")}, {"5911101", m("-338.00"), m("-100.00")}},
       differences + "\n1212101: saldo S/ 330.00 / US$ 100.00, documentos S/ 338.00 / US$ 100.00"},
      {"soles-kept accounts whose dollars at 3.3333333 end cents apart",
       {{"1041101", m("25000000.00"), m("7500000.00")}, {"4011101", m("-20000000.00"), m("-6000000.00")}},
       nullptr,
       {{"1041101", m("25000000.00"), m("7500000.08")},
        {"4011101", m("-20000000.00"), m("-6000000.06")},
        {"5911101", m("-5000000.00"), m("-1500000.02")}},
       differences +
           "\n1041101: saldo S/ 25,000,000.00 / US$ 7,500,000.00, pasa como S/ 25,000,000.00 / US$ 7,500,000.08 "
           "(tipo de cambio 3.3333333)"
           "\n4011101: saldo S/ -20,000,000.00 / US$ -6,000,000.00, pasa como S/ -20,000,000.00 / US$ -6,000,000.06 "
           "(tipo de cambio 3.3333333)"},
      {"open soles documents: their soles agree, their dollars at the December rate do not",
       {},
       nullptr,
       {{"1212101", m("1234.56"), m("365.25")},
        {"4212101", m("-1180.00"), m("-346.04")},
        {"5911101", m("-54.56"), m("-19.21")}},
       differences + "\n1212101: saldo S/ 1,234.56 / US$ 374.11, documentos S/ 1,234.56 / US$ 365.25"
                     "\n4212101: saldo S/ -1,180.00 / US$ -357.58, documentos S/ -1,180.00 / US$ -346.04",
       {{"11", "1212101", m("1234.56"), Money(), "3.3"}, {"11", "4212101", Money(), m("1180.00"), "3.3"}}},
      {"a soles invoice paid in December at another rate: soles 0, dollars not",
       {{"1041102", m("340.00"), m("100.00")}},
       nullptr,
       {{"4212101", Money(), Money()}, {"1041102", m("340.00"), m("100.00")}},
       differences + "\n4212101: saldo S/ 0.00 / US$ -10.52, documentos S/ 0.00 / US$ 0.00",
       {{"11", "4212101", Money(), m("1180.00"), "3.3"}, {"12", "4212101", m("1180.00"), Money(), "3.4"}}},
      {"a credit note keyed with a negative amount opens as posted",
       {},
       nullptr,
       {{"4212101", m("100.00"), m("29.33")}, {"5911101", m("-100.00"), m("-29.33")}},
       differences + "\n4212101: saldo S/ 100.00 / US$ 30.30, documentos S/ 100.00 / US$ 29.33",
       {{"11", "4212101", Money(), m("-100.00"), "3.3"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    db().execute("DELETE FROM vkt_vou");
    rebuildBalances(db());
    setBalances(c.balances);
    if (c.dollarDocument) {
      const bool payable = c.dollarDocument[0] == '4';
      IvArgs doc =
          document(c.dollarDocument, payable ? Money() : m("100.00"), payable ? m("100.00") : Money(), "F001-8");
      doc.moneda = "D";
      post("11", doc);
      S().W_MMES = "12";
    }
    for (const SolesLine& l : c.solesLines) {
      IvArgs doc = document(l.cuenta, l.debe, l.haber, "F001-9");
      doc.tc = r(l.tc);
      post(l.mm, doc);
      S().W_MMES = "12";
    }
    prompts.clear();
    prompts.answers = {1};
    ASSERT_TRUE(CIERRE2());
    const auto done = prompts.of(BoxKind::Alert);
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.back().text, "Proceso concluido" + c.note);
    const auto opened = expectOpensAgain();
    for (const Opened& o : c.opened) {
      const auto it = opened.find(o.cuenta);
      ASSERT_NE(it, opened.end()) << o.cuenta;
      EXPECT_EQ(it->second.first, o.soles) << o.cuenta;
      EXPECT_EQ(it->second.second, o.dollars) << o.cuenta;
    }
  }
}

// Several copies writing the hand-off at once each write their own file and put it in
// place whole; a file that cannot be put in place is said in Spanish.
TEST_F(HandOffTest, ConcurrentHandOffsAndAFileThatCannotBeReplaced) {
  addAccounts("16", "A", 3000);
  EXPECT_EQ(runAtOnce(3, [] { return CIERRE2() ? 0 : 1; }), (std::vector<int>{0, 0, 0})) << "1: a hand-off failed";
  const auto rows = handOffRows();
  ASSERT_EQ(rows.size(), 3001u);
  EXPECT_EQ(rows.back().cuenta, "5911101");
  EXPECT_EQ(strayFiles(), std::vector<std::string>());
  expectOpensAgain();

  // A folder in the way of the file.
  fs::remove(handOffFile());
  fs::create_directory(handOffFile());
  prompts.clear();
  EXPECT_FALSE(CIERRE2());
  ASSERT_EQ(prompts.of(BoxKind::Stop).size(), 1u);
  EXPECT_EQ(prompts.of(BoxKind::Stop)[0].text,
            "No se pudo generar el archivo de cierre vkt_v99.dbf: no se pudo reemplazar " + handOffFile().string() +
                ": es una carpeta");
  EXPECT_EQ(strayFiles(), std::vector<std::string>());
}

class OpeningTest : public HandOffTest {
 protected:
  // The hand-off of 2015 written, the same company then made the 2016 one on month 00.
  void SetUp() override {
    HandOffTest::SetUp();
    postYear();
    ASSERT_TRUE(CIERRE2());
    // the next year's company: no lines of the old year
    db().execute("DELETE FROM vkt_vou");
    db().execute("UPDATE vkt_var SET var5 = '2016'");
    S().NOMCIA4 = "2016";
    S().W_MMES = "00";
    manual = insertManualLine();
    prompts.clear();
  }
  std::string insertManualLine() {
    IvArgs a = line("1041102", m("77.00"), Money());
    post("00", a);
    return S().WWWMTV;
  }
  ProcessHooks hooks() {
    ProcessHooks h;
    h.status = [this](const std::string& t) { statuses.push_back(t); };
    return h;
  }
  std::vector<std::string> statuses;
  std::string manual;
};

TEST_F(OpeningTest, RefusesAFileOfAnotherCompanyOrYearAndAShared) {
  struct Case {
    const char* name;
    const char* ruc;
    const char* year;
    bool otherConnection;
    const char* message;
  };
  const Case cases[] = {
      {"other company", "20999999999", "2016", false, "RUC"},
      {"same year", kRuc, "2015", false, "del año 2014"},
      {"two years on", kRuc, "2017", false, "del año 2016"},
      {"company shared", kRuc, "2016", true, "DEBEN SALIR TODOS LOS USUARIOS"},
  };
  for (const Case& c : cases) {
    prompts.clear();
    prompts.answers = {1};
    db().execute("UPDATE vkt_var SET var33 = ?, var5 = ?", {c.ruc, c.year});
    std::unique_ptr<Database> other;
    if (c.otherConnection) other = std::make_unique<Database>(dbFile);
    EXPECT_FALSE(APER2(hooks(), Date(2016, 1, 1))) << c.name;
    EXPECT_TRUE(prompts.saw(c.message)) << c.name;
    other.reset();
    ASSERT_TRUE(S().OCON) << c.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou WHERE mesv = '00'"), 1) << c.name;
    EXPECT_EQ(lineCol(manual, "debe"), "7700") << c.name;
  }
}

TEST_F(OpeningTest, ManualLinesGoOnlyAfterTheSecondQuestion) {
  prompts.answers = {0};
  EXPECT_FALSE(APER2(hooks(), Date(2016, 1, 1)));
  auto q = prompts.of(BoxKind::NoYes);
  ASSERT_EQ(q.size(), 1u);
  EXPECT_NE(q[0].text.find("1 líneas ingresadas a mano"), std::string::npos) << q[0].text;
  EXPECT_EQ(lineCol(manual, "debe"), "7700");
  EXPECT_TRUE(statuses.empty());
}

TEST_F(OpeningTest, LoadsTheRowsAndRebuildsTheBalances) {
  prompts.answers = {1};
  ASSERT_TRUE(APER2(hooks(), Date(2016, 1, 1)));
  EXPECT_EQ(lineCol(manual, "debe"), "<no line>");
  ASSERT_FALSE(statuses.empty());
  EXPECT_EQ(statuses.front(), "Borrando Datos");
  auto q = db().query("SELECT * FROM vkt_vou ORDER BY mtv");
  std::vector<std::string> keys, accounts;
  for (; !q->eof(); q->next()) {
    if (q->str("mesv") != "00") continue;
    keys.push_back(q->str("mtv"));
    accounts.push_back(q->str("cuenta"));
    EXPECT_EQ(q->str("auser"), "APERT");
    EXPECT_EQ(q->str("t"), "00");
    EXPECT_EQ(q->integer("vou"), 1);
    EXPECT_EQ(q->str("fecha"), "2016-01-01");
  }
  // rows in account order, keys from 200001
  EXPECT_EQ(keys, (std::vector<std::string>{"DEMO 00200001", "DEMO 00200002", "DEMO 00200003", "DEMO 00200004",
                                            "DEMO 00200005"}));
  EXPECT_EQ(accounts, (std::vector<std::string>{"1041102", "4011101", "4212101", "4212101", "5911101"}));
  EXPECT_EQ(S().VKT_MTV, "DEMO 00200005");
  // the rebuild: the opening moved the month-00 columns and the party balance
  EXPECT_EQ(planCol("1041102", "debe00"), m("3400.00"));
  EXPECT_EQ(planCol("1041102", "debed00"), m("1000.00"));
  EXPECT_EQ(planCol("4212101", "haber00") - planCol("4212101", "debe00"), m("680.00"));
  EXPECT_EQ(party("20100070970", "saldos"), m("-680.00"));
  Money d, h;
  for (auto p = db().query("SELECT debe00, haber00 FROM vkt_plan WHERE bd = '3'"); !p->eof(); p->next()) {
    d += p->money("debe00");
    h += p->money("haber00");
  }
  EXPECT_EQ(d, h) << "the opening is square";
  expectBalancesMatchLines(db());
}

// A value that does not read as what its field holds, or that a hand-off never writes,
// refuses the whole file, naming the row, the account, the field and the value; month 00
// stays as it was.
TEST_F(OpeningTest, RefusesAFileWithUnreadableValues) {
  struct Case {
    const char* field;
    const char* value;
  };
  const Case cases[] = {{"debe", "ABC"},       {"tc", "************"}, {"haber", "12345678901234567"},
                        {"fechad", "2015AB01"}, {"debe", "12.345"},     {"haber", "1,000.00"},
                        {"moneda", "X"},        {"moneda", ""},         {"tc", "-3.5"},
                        {"tc", "3,4"},          {"tc", "1,000"},        {"tc", "3.40000005"},
                        {"tc", "0.0000000"},    {"tc", ""},           {"debe", "-1000.00"},
                        {"haber", "-5.00"}};
  const std::string original = fileText(handOffFile());
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " " + c.value);
    {
      auto t = DbfTable::open(handOffFile(), DbfMode::Exclusive);
      ASSERT_TRUE(t->goTo(3));
      ASSERT_EQ(t->str("cuenta"), "1041102");
      t->set(c.field, c.value);
    }
    prompts.clear();
    prompts.answers = {1};
    EXPECT_FALSE(APER2(hooks(), Date(2016, 1, 1)));
    const auto stops = prompts.of(BoxKind::Stop);
    EXPECT_EQ(stops.size(), 1u);
    if (!stops.empty()) {
      EXPECT_NE(stops[0].text.find("el registro 3 (cuenta 1041102) tiene en el campo " + std::string(c.field) +
                                   " el valor \"" + c.value + "\""),
                std::string::npos)
          << stops[0].text;
    }
    EXPECT_FALSE(prompts.saw("Proceso concluido"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou WHERE mesv = '00'"), 1);
    EXPECT_EQ(lineCol(manual, "debe"), "7700");
    std::ofstream(handOffFile(), std::ios::binary | std::ios::trunc) << original;
  }
}

// The balancing row is the file's last row of the opening voucher (t "00") that carries
// something, whatever the result account of this company: it alone may carry a negative rate.
// A row of that voucher with nothing in it is nothing. Every account of the file must be in
// the chart, and the rows must square in soles; a difference in dollars is said and the file
// opens. A refusal names what is wrong and changes nothing.
TEST_F(OpeningTest, TheBalancingRowIsTheFilesAndEveryAccountIsInTheChart) {
  // the balancing row as the hand-off writes it when the soles and dollar results differ in
  // sign (at a rate that leaves the file out in dollars)
  {
    auto t = DbfTable::open(handOffFile(), DbfMode::Exclusive);
    ASSERT_TRUE(t->goTo(t->lastRec()));
    ASSERT_EQ(t->str("cuenta"), "5911101");
    t->set("tc", r("-2.7991603"));
  }
  const std::string original = fileText(handOffFile());
  auto append = [](DbfTable& t, const char* cuenta, const char* debe, const char* haber = "0.00") {
    t.appendFast();
    t.set("cuenta", cuenta);
    t.set("moneda", "S");
    t.set("debe", m(debe));
    t.set("haber", m(haber));
    t.set("tc", r(m(debe).isZero() && m(haber).isZero() ? "0" : "3.4"));
    t.set("tdnom", kRuc);
    t.set("tonom", "2015");
  };
  // record `from` copied whole into a new record, or over record `to`
  auto copy = [](DbfTable& t, long from, long to = 0) {
    std::map<std::string, std::string> values;
    ASSERT_TRUE(t.goTo(from));
    for (const DbfField& f : t.fields()) values[f.name] = t.raw(f.name);
    if (to) ASSERT_TRUE(t.goTo(to));
    else t.appendFast();
    for (const auto& [name, value] : values) t.set(name, value);
  };
  const std::string lastRowOfOrigin00 =
      ", un tipo de cambio negativo: solo lo lleva la fila de cuadre, que debe ser la última fila del origen 00 del "
      "archivo, en soles. Vuelva a realizar el Cierre Datos en la empresa del año anterior. No se cambió nada";
  const std::string redo =
      ". Fue modificado o lo generó otra versión del programa: vuelva a realizar el Cierre Datos en el mes 12 de la "
      "empresa del año anterior y luego la apertura. No se cambió nada.";
  // US$ 146.63 + 1,000.00 of debit against 346.04 + 54.55 − 907.41 of credit
  const std::string dollarsOut =
      "Proceso concluido\n\nEl mes 00 no cuadra en dólares: el archivo de cierre tiene US$ 1,653.45 más en el Debe "
      "que en el Haber. Los saldos en soles abren completos.";
  struct Case {
    const char* name;
    std::function<void(DbfTable&)> edit;
    std::string refusal;            // empty: the file opens
    const char* vaupd = "5911101";  // this company's result account
    int lines = 5;                  // posted in month 00 when it opens
  };
  const Case cases[] = {
      {"the program's own file", [](DbfTable&) {}, ""},
      {"opened by a company whose result account is another", [](DbfTable&) {}, "", "5921101"},
      {"opened by a company without a result account", [](DbfTable&) {}, "", ""},
      {"a zero row appended after the balancing row", [&](DbfTable& t) { append(t, "4011101", "0.00"); }, "",
       "5911101", 6},
      {"an empty row of the opening voucher after the balancing row is nothing",
       [&](DbfTable& t) {
         append(t, "4011101", "0.00");
         t.set("t", "00");
       },
       ""},
      {"a row appended and marked deleted, not packed",
       [&](DbfTable& t) {
         append(t, "4011101", "5.00");
         t.deleteRecord();
       },
       ""},
      {"the result account's own balance beside the balancing row",
       [&](DbfTable& t) {
         append(t, "5911101", "50.00");
         append(t, "4011101", "0.00", "50.00");
       },
       "", "5911101", 7},
      {"a negative rate on an account's row before the balancing row",
       [](DbfTable& t) {
         t.goTo(4);
         ASSERT_EQ(t.str("cuenta"), "4011101");
         t.set("tc", "-3.5");
       },
       "el registro 4 (cuenta 4011101) tiene en el campo tc el valor \"-3.5\"" + lastRowOfOrigin00},
      {"the balancing row first",
       [&](DbfTable& t) {
         copy(t, 3);
         copy(t, 5, 3);
         copy(t, 6, 5);
         t.goTo(6);
         t.deleteRecord();
       },
       "el registro 3 (cuenta 5911101) tiene en el campo tc el valor \"-2.7991603\"" + lastRowOfOrigin00},
      {"the balancing row doubled", [&](DbfTable& t) { copy(t, 5); },
       "el registro 5 (cuenta 5911101) tiene en el campo tc el valor \"-2.7991603\"" + lastRowOfOrigin00},
      {"the balancing row doubled at its own rate",
       [&](DbfTable& t) {
         t.goTo(5);
         t.set("tc", r("3.4046432"));
         copy(t, 5);
       },
       "El archivo de cierre vkt_v99.dbf no cuadra: tiene S/ 2,540.00 más en el Haber que en el Debe (y US$ "
       "746.04 más en el Haber que en el Debe)" + redo},
      {"an account's amount raised by 123.45",
       [](DbfTable& t) {
         t.goTo(4);
         t.set("haber", m("303.45"));
       },
       "El archivo de cierre vkt_v99.dbf no cuadra: tiene S/ 123.45 más en el Haber que en el Debe (y US$ "
       "1,616.04 más en el Debe que en el Haber)" + redo},
      {"the balancing row made a bank account's at -3.5",
       [](DbfTable& t) {
         t.goTo(5);
         t.set("cuenta", "1041101");
         t.set("debe", m("100.00"));
         t.set("haber", Money());
         t.set("tc", "-3.5");
       },
       "El archivo de cierre vkt_v99.dbf no cuadra: tiene S/ 2,640.00 más en el Debe que en el Haber (y US$ "
       "717.47 más en el Debe que en el Haber)" + redo},
      {"accounts the chart lacks",
       [&](DbfTable& t) {
         append(t, "6011199", "1.00");
         append(t, "1041199", "2.00");
         append(t, "6011199", "0.00", "3.00");
       },
       "Las cuentas 1041199, 6011199 del archivo de cierre vkt_v99.dbf no están en el plan de cuentas de esta "
       "empresa. Créelas en el Plan de Cuentas, o vuelva a importar el plan de la empresa del año anterior, y "
       "realice otra vez la apertura: no se cambió nada."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ofstream(handOffFile(), std::ios::binary | std::ios::trunc) << original;
    {
      auto t = DbfTable::open(handOffFile(), DbfMode::Exclusive);
      c.edit(*t);
    }
    prompts.clear();
    prompts.answers = {1};
    S().VAUPD = c.vaupd;
    EXPECT_EQ(APER2(hooks(), Date(2016, 1, 1)), c.refusal.empty());
    S().VAUPD = "5911101";
    if (!c.refusal.empty()) {
      EXPECT_TRUE(prompts.saw(c.refusal)) << (prompts.of(BoxKind::Stop).empty() ? "" : prompts.of(BoxKind::Stop)[0].text);
      EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou WHERE mesv = '00'"), 1);
      EXPECT_EQ(lineCol(manual, "debe"), "7700");
    } else {
      EXPECT_TRUE(prompts.of(BoxKind::Stop).empty()) << prompts.of(BoxKind::Stop)[0].text;
      EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou WHERE mesv = '00' AND cuenta = '5911101' AND tc = -27991603"), 1);
      EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou WHERE mesv = '00'"), c.lines);
      EXPECT_TRUE(prompts.saw(dollarsOut)) << prompts.texts();
      db().execute("DELETE FROM vkt_vou WHERE mesv = '00'");
      manual = insertManualLine();
    }
  }
}

TEST_F(OpeningTest, StatusTextEveryFiveHundredRows) {
  // a hand-off file of 1,200 rows of this company's previous year
  DbfTable::create(handOffFile(), voucherLineFields());
  {
    auto t = DbfTable::open(handOffFile(), DbfMode::Exclusive);
    for (int i = 0; i < 1200; ++i) {
      t->appendFast();
      t->set("cuenta", i % 2 ? "1041102" : "4011101");
      t->set(i % 2 ? "debe" : "haber", m("1.00"));
      t->set("moneda", "S");
      t->set("tc", r("3.4"));
      t->set("tdnom", kRuc);
      t->set("tonom", "2015");
    }
  }
  prompts.answers = {1};
  ASSERT_TRUE(APER2(hooks(), Date(2016, 1, 1)));
  std::vector<std::string> notes;
  for (const auto& s : statuses)
    if (s.rfind("Faltan", 0) == 0) notes.push_back(s);
  ASSERT_EQ(notes, (std::vector<std::string>{openingRemainingNote(700), openingRemainingNote(200)}));
  EXPECT_EQ(notes[0], "Faltan        700 registros ");
  EXPECT_EQ(count("SELECT COUNT(*) FROM vkt_vou WHERE mesv = '00'"), 1200);
}

}  // namespace
}  // namespace talmero::test
