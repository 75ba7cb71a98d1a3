// The starting rows of the shipped template: the chart of accounts against the published plan,
// its transfer accounts, the settings that name its accounts, the statement formats and their
// links, document types and origins; and a company created from it that posts a sale at once,
// and trading, services and manufacturing months whose three statements give one result.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "company_fixture.h"
#include "sale_fixture.h"
#include "masters/accounts.h"
#include "platform/db.h"
#include "platform/uselock.h"
#include "posting/posting.h"
#include "processes/transfers.h"
#include "session/company.h"
#include "session/registry.h"
#include "session/session.h"
#include "session/workmonth.h"
#include "statements/expense_analysis.h"
#include "statements/financial.h"
#include "statements/trialbalance.h"
#include "statements/worksheet.h"

using namespace talmero;
namespace fs = std::filesystem;

namespace {

struct Account {
  std::string nombre, bd, rnf, cta, sd, bg, bg2, tdebe, thaber;
};

// The template's rows, read once.
struct Shipped {
  std::map<std::string, Account> chart;
  std::map<std::string, std::string> settings;   // text columns of vkt_var
  std::set<std::string> origins;
  std::map<std::string, std::string> docTypes;
  std::map<std::string, std::string> format[2];  // line code -> tc
  std::map<std::string, std::string> lineName[2];  // line code -> nombre

  Shipped() {
    // Read from a copy: the template itself stays as built, whatever mode this run opens in.
    const fs::path copy = fs::temp_directory_path() / ("plantilla-" + std::to_string(::getpid()) + ".mdb");
    fs::copy_file(test::shippedTemplatePath(), copy, fs::copy_options::overwrite_existing);
    read(copy);
    removeUnusedDatabase(copy);
    fs::remove(UseLock::sidecarFor(copy));
  }
  void read(const fs::path& file) {
    Database db(file);
    for (auto r = db.query("SELECT * FROM vkt_plan"); !r->eof(); r->next())
      chart[r->str("cuenta")] = {r->str("nombre"), r->str("bd"), r->str("rnf"),   r->str("cta"),  r->str("sd"),
                                 r->str("bg"),     r->str("bg2"), r->str("tdebe"), r->str("thaber")};
    auto v = db.query("SELECT * FROM vkt_var");
    for (int i = 0; i < v->columnCount(); ++i) settings[v->columnName(i)] = v->str(v->columnName(i));
    for (auto r = db.query("SELECT tov FROM vkt_to"); !r->eof(); r->next()) origins.insert(r->str("tov"));
    for (auto r = db.query("SELECT td, doc FROM vkt_td"); !r->eof(); r->next()) docTypes[r->str("td")] = r->str("doc");
    for (int f = 0; f < 2; ++f)
      for (auto r = db.query(std::string("SELECT cuenta, nombre, tc FROM ") + (f ? "vkt_fb2" : "vkt_fb")); !r->eof();
           r->next()) {
        format[f][r->str("cuenta")] = r->str("tc");
        lineName[f][r->str("cuenta")] = r->str("nombre");
      }
  }
  bool posting(const std::string& code) const {
    auto it = chart.find(code);
    return it != chart.end() && it->second.bd == "3";
  }
};

const Shipped& shipped() {
  static const Shipped s;
  return s;
}

TEST(ShippedTemplate, SettingsNamePostingAccountsAndOriginsOfTheTemplate) {
  const Shipped& t = shipped();
  // Accounts the posting, the registers, the wizards, petty cash and the processes read.
  for (const char* col : {"var21", "var22", "var23", "var15", "cta18", "var28", "var81", "var82", "cta11", "cta12",
                          "cta13", "cta14", "cta16", "cta17", "cta15"}) {
    const std::string code = t.settings.at(col);
    EXPECT_TRUE(t.posting(code)) << col << " = \"" << code << "\" is no posting account";
  }
  // The wizards' accounts must pass their picker: kept by document (or bank).
  for (const char* col : {"cta11", "cta12", "cta13", "cta14", "cta16", "cta17"}) {
    const std::string cta = t.chart.at(t.settings.at(col)).cta;
    EXPECT_TRUE(cta == "S" || cta == "B") << col;
  }
  // Exchange differences: gain is income, loss an expense; the result account is equity.
  EXPECT_EQ(t.chart.at(t.settings.at("var81")).rnf, "R");
  EXPECT_EQ(t.chart.at(t.settings.at("var82")).rnf, "N");
  EXPECT_EQ(t.chart.at(t.settings.at("var28")).rnf, "P");
  // The prefix of petty cash funds takes in cash and the banks.
  const std::string prefix = t.settings.at("cta19");
  ASSERT_FALSE(prefix.empty());
  int banks = 0, cash = 0;
  for (const auto& [code, a] : t.chart)
    if (a.bd == "3" && code.rfind(prefix, 0) == 0) (a.cta == "B" ? banks : cash)++;
  EXPECT_GT(banks, 0);
  EXPECT_GT(cash, 0);
  for (const char* col : {"toa", "origen1", "origen2", "origen3", "origen4"})
    EXPECT_TRUE(t.origins.count(t.settings.at(col))) << col << " = \"" << t.settings.at(col) << "\"";
  // What the bare template already held stays.
  EXPECT_EQ(t.settings.at("mes00") + t.settings.at("mes13"), "NN");
  EXPECT_EQ(t.settings.at("var1"), "NUEVA EMPRESA");
}

TEST(ShippedTemplate, ChartLevelsParentsAndKinds) {
  const Shipped& t = shipped();
  ASSERT_GT(t.chart.size(), 300u);
  std::set<std::string> elements;
  for (auto it = t.chart.begin(); it != t.chart.end(); ++it) {
    const std::string& code = it->first;
    const Account& a = it->second;
    SCOPED_TRACE(code);
    auto next = std::next(it);
    const bool hasChildren = next != t.chart.end() && next->first.rfind(code, 0) == 0;
    EXPECT_EQ(a.bd, code.size() <= 2 ? "1" : hasChildren ? "2" : "3");
    EXPECT_NE(std::string(" APRNFO").find(a.rnf.empty() ? ' ' : a.rnf[0]), std::string::npos);
    if (code.size() == 1) elements.insert(code);
    if (a.bd != "3") {
      EXPECT_EQ(a.cta + a.sd + a.bg + a.bg2 + a.tdebe + a.thaber, "") << "only posting accounts carry analysis and links";
      continue;
    }
    // Posting moves the account and its two-character parent.
    ASSERT_GE(code.size(), 3u);
    ASSERT_TRUE(t.chart.count(code.substr(0, 2))) << "no parent " << code.substr(0, 2);
    EXPECT_EQ(t.chart.at(code.substr(0, 2)).bd, "1");
    // Analysis kind by the account's family.
    if (code.rfind("104", 0) == 0) {
      EXPECT_EQ(a.cta, "B");
    }
    if (code.rfind("121", 0) == 0 || code.rfind("421", 0) == 0 || code.rfind("424", 0) == 0) {
      EXPECT_EQ(a.cta, "S");
    }
    // Balance-sheet classes are assets or liabilities; results by nature, income, function.
    const char c = code[0];
    const std::string expected = c >= '1' && c <= '3' ? "A" : c == '4' || c == '5' ? "P" : c == '0' ? "O" : "";
    if (!expected.empty()) {
      EXPECT_EQ(a.rnf, expected);
    }
  }
  EXPECT_EQ(elements.size(), 10u);
  // A few accounts a company posts to on its first day.
  struct Case {
    const char *code, *rnf, *cta, *sd;
  } cases[] = {{"10101", "A", "", ""},       {"10102", "A", "", "S"},  {"104101", "A", "B", ""},
               {"104102", "A", "B", "S"},    {"121201", "A", "S", ""}, {"121202", "A", "S", ""},
               {"4011101", "P", "", ""},     {"4011102", "P", "", ""}, {"40172", "P", "", ""},
               {"421201", "P", "S", ""},     {"42401", "P", "S", ""},  {"5011", "P", "", ""},
               {"601", "N", "", ""},         {"6361", "N", "", ""},    {"691", "R", "", ""},
               {"70121", "R", "", ""},       {"941", "F", "", ""},     {"791", "", "", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_TRUE(t.posting(c.code));
    const Account& a = t.chart.at(c.code);
    EXPECT_EQ(a.rnf + "|" + a.cta + "|" + a.sd, std::string(c.rnf) + "|" + c.cta + "|" + c.sd);
  }
}

// A name in upper case without accents, cut into its words: "Depreciación – PPE" gives
// DEPRECIACION and PPE.
std::vector<std::string> words(const std::string& utf8) {
  static const std::map<std::string, char> folded = {
      {"á", 'A'}, {"é", 'E'}, {"í", 'I'}, {"ó", 'O'}, {"ú", 'U'}, {"ü", 'U'}, {"ñ", 'N'},
      {"Á", 'A'}, {"É", 'E'}, {"Í", 'I'}, {"Ó", 'O'}, {"Ú", 'U'}, {"Ü", 'U'}, {"Ñ", 'N'}};
  std::vector<std::string> out;
  std::string word;
  for (size_t i = 0; i < utf8.size();) {
    const unsigned char c = utf8[i];
    const size_t len = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
    char letter = 0;
    if (len == 1) {
      if (std::isalnum(c)) letter = static_cast<char>(std::toupper(c));
    } else if (auto it = folded.find(utf8.substr(i, len)); it != folded.end()) {
      letter = it->second;
    }
    i += len;
    if (letter) {
      word += letter;
    } else if (!word.empty()) {
      out.push_back(word);
      word.clear();
    }
  }
  if (!word.empty()) out.push_back(word);
  return out;
}

// A word of the chart's 30-character name stands for a word of the plan's name: the same
// first letter and its letters in order ("CTAS." for "cuentas", "S/" for "sobre").
bool standsFor(const std::string& shortWord, const std::string& word) {
  if (shortWord.empty() || word.empty() || shortWord[0] != word[0]) return false;
  size_t matched = 0;
  for (char c : word)
    if (matched < shortWord.size() && shortWord[matched] == c) ++matched;
  return matched == shortWord.size();
}

bool shortens(const std::string& name, const std::string& planName) {
  const auto full = words(planName);
  const auto shortWords = words(name);
  return !shortWords.empty() && std::all_of(shortWords.begin(), shortWords.end(), [&](const std::string& w) {
    return std::any_of(full.begin(), full.end(), [&](const std::string& f) { return standsFor(w, f); });
  });
}

// The published plan's codes and names (tests/data/pcge2019.txt).
std::map<std::string, std::string> publishedPlan() {
  std::ifstream in(fs::path(TALMERO_TESTDATA) / "pcge2019.txt");
  std::map<std::string, std::string> plan;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const size_t sep = line.find(';');
    if (sep == std::string::npos || !plan.emplace(line.substr(0, sep), line.substr(sep + 1)).second)
      ADD_FAILURE() << "pcge2019.txt: " << line;
  }
  return plan;
}

// The chart down to three digits is the published plan's, code for code, each name a
// shortening of the plan's; where the plan's file gives the divisionarias of a subaccount the
// chart divides it the same way. Below the element 9 each company lays out its own accounts.
TEST(ShippedTemplate, ChartFollowsThePublishedPlan) {
  const Shipped& t = shipped();
  const auto plan = publishedPlan();
  ASSERT_GT(plan.size(), 300u);
  std::set<std::string> divided;
  for (const auto& [code, nombre] : plan)
    if (code.size() == 4) divided.insert(code.substr(0, 3));
  auto compared = [&](const std::string& code) {
    if (code.size() > 1 && code[0] == '9') return false;
    return code.size() <= 3 || (code.size() == 4 && divided.count(code.substr(0, 3)) > 0);
  };
  for (const auto& [code, a] : t.chart) {
    if (!compared(code)) continue;
    auto p = plan.find(code);
    if (p == plan.end()) {
      ADD_FAILURE() << code << " \"" << a.nombre << "\" is not in the plan";
      continue;
    }
    EXPECT_TRUE(shortens(a.nombre, p->second)) << code << " \"" << a.nombre << "\" for \"" << p->second << "\"";
  }
  for (const auto& [code, nombre] : plan) {
    if (compared(code)) {
      EXPECT_TRUE(t.chart.count(code)) << code << " " << nombre << " is missing";
    }
  }
  // The check tells a shortening from another account's name.
  EXPECT_TRUE(shortens("CTAS. COBRAR COMERC. TERC.", "CUENTAS POR COBRAR COMERCIALES – TERCEROS"));
  EXPECT_TRUE(shortens("DERECHOS S/INSTRUM. FINANCIER.", "DERECHOS SOBRE INSTRUMENTOS FINANCIEROS"));
  EXPECT_FALSE(shortens("EN COBRANZA", "En cartera"));
  EXPECT_FALSE(shortens("MERCADERÍAS", "Materias primas"));
}

// The month's transfer entries carry each account where the plan sends it: a purchase (60)
// into the stock it bought, against the variation of that stock (61), which the statement by
// nature shows; what is used from stock of supplies and packaging (613, 614), expenses by
// nature (62 to 68) and the charges covered by provisions (78) that offset them to their
// function, against 791. Nothing else moves.
TEST(ShippedTemplate, TransferAccountsFollowThePlan) {
  const Shipped& t = shipped();
  // The kind of stock by the purchase's third digit, or for 609 (what a purchase costs on top
  // of its price) by its fourth: goods, raw materials, materials and supplies, packaging.
  const std::map<char, std::string> stock = {{'1', "20"}, {'2', "24"}, {'3', "25"}, {'4', "26"}};
  int purchases = 0, expenses = 0;
  for (const auto& [code, a] : t.chart) {
    if (a.bd != "3") continue;
    SCOPED_TRACE(code);
    if (code.rfind("60", 0) == 0) {
      ++purchases;
      const char kind = code[2] == '9' ? code.at(3) : code[2];
      ASSERT_TRUE(stock.count(kind));
      EXPECT_EQ(a.tdebe.substr(0, 2), stock.at(kind));
      ASSERT_TRUE(t.posting(a.tdebe));
      EXPECT_EQ(t.chart.at(a.tdebe).rnf, "A");
      EXPECT_EQ(a.thaber, "61" + std::string(1, kind));
      // Materials, supplies and spare parts, envases and embalajes each to their own account.
      if (code[2] != '9' && code.size() == 4) {
        EXPECT_EQ(a.tdebe, stock.at(kind) + code.substr(3, 1));
      }
    } else if (code >= "62" && code < "69") {
      ++expenses;
      EXPECT_EQ(a.tdebe, code.rfind("67", 0) == 0 ? "971" : "941");
      EXPECT_EQ(a.thaber, "791");
    } else if (code.rfind("61", 0) == 0) {
      // What is used from stock: supplies go to administration, packaging to selling; goods
      // and raw materials reach the function through the cost of sales.
      const std::map<char, std::string> used = {{'3', "941|791"}, {'4', "951|791"}};
      EXPECT_EQ(a.tdebe + "|" + a.thaber, used.count(code[2]) ? used.at(code[2]) : "|");
    } else if (code.rfind("78", 0) == 0) {
      EXPECT_EQ(a.tdebe + "|" + a.thaber, "941|791");
    } else {
      EXPECT_EQ(a.tdebe + a.thaber, "");
    }
  }
  EXPECT_GE(purchases, 10);
  EXPECT_GT(expenses, 50);
  // The variation of stock is a line of its own name in the statement by nature.
  for (const auto& [code, a] : t.chart) {
    if (a.bd != "3" || code.rfind("61", 0) != 0) continue;
    for (int f = 0; f < 2; ++f) {
      const std::string link = f ? a.bg2 : a.bg;
      ASSERT_EQ(link.substr(0, 1), "N") << code;
      EXPECT_NE(t.lineName[f].at(link).find("VARIACIÓN DE INVENTARIOS"), std::string::npos) << code << " " << link;
    }
  }
  // The functions are posting accounts of the statement by function; 791 is in neither
  // statement, so an expense is not counted twice.
  for (const char* f : {"941", "951", "971"}) {
    ASSERT_TRUE(t.posting(f)) << f;
    EXPECT_EQ(t.chart.at(f).rnf, "F") << f;
    EXPECT_EQ(t.chart.at(f).bg.substr(0, 1) + t.chart.at(f).bg2.substr(0, 1), "FF") << f;
  }
  ASSERT_TRUE(t.posting("791"));
  EXPECT_EQ(t.chart.at("791").rnf, "");
  // 792 is credited when interest is taken up into stock: income that offsets the financial
  // expense on its own line of both income statements.
  ASSERT_TRUE(t.posting("792"));
  EXPECT_EQ(t.chart.at("792").rnf, "R");
  EXPECT_EQ(t.chart.at("792").bg, "R" + t.chart.at("673").bg.substr(1));
  EXPECT_EQ(t.chart.at("792").bg2, "R" + t.chart.at("673").bg2.substr(1));
}

TEST(ShippedTemplate, FormatLinksNameLinesOfTheirFormat) {
  const Shipped& t = shipped();
  for (int f = 0; f < 2; ++f) {
    SCOPED_TRACE(f ? "formato DOS" : "formato UNO");
    const auto& lines = t.format[f];
    int assets = 0, liabilities = 0;
    for (const auto& [code, tc] : lines) {
      ASSERT_EQ(code.size(), 4u) << code;
      ASSERT_NE(std::string("APFN").find(code[0]), std::string::npos) << code << " would end every statement";
      EXPECT_EQ(tc, code[0] == 'A' || code[0] == 'P' ? "B" : "R") << code;
      if (code[0] == 'A') ++assets;
      if (code[0] == 'P') ++liabilities;
    }
    // Liability lines are laid beside the asset lines: more of them would fall off the printout.
    EXPECT_GE(assets, liabilities);
    for (const char* needed : {"A000", "A999", "P999", "F999", "N999"}) EXPECT_TRUE(lines.count(needed)) << needed;
    std::set<std::string> used;
    for (const auto& [code, a] : t.chart) {
      if (a.bd != "3") continue;
      const std::string link = f ? a.bg2 : a.bg;
      SCOPED_TRACE(code + " -> " + link);
      if (a.rnf.empty()) {
        EXPECT_EQ(link, "") << "accounts left out of the statements carry no line";
        continue;
      }
      ASSERT_EQ(link.size(), 4u);
      EXPECT_NE(link, "A000");
      EXPECT_NE(link.substr(2), "99") << "no account lands on a subtotal";
      if (link[0] == 'R') {
        EXPECT_TRUE(lines.count("F" + link.substr(1)) && lines.count("N" + link.substr(1)));
        used.insert("F" + link.substr(1));
        used.insert("N" + link.substr(1));
      } else {
        EXPECT_TRUE(lines.count(link));
        used.insert(link);
      }
      // Balance-sheet accounts land on the balance sheet, results on the income statements.
      const bool balance = a.rnf == "A" || a.rnf == "P" || a.rnf == "O";
      EXPECT_EQ(balance, link[0] == 'A' || link[0] == 'P');
      // Income (and the cost of sales) count in both statements, or the two would disagree.
      if (!balance) {
        EXPECT_EQ(link[0], a.rnf[0]);
      }
    }
    // The year's result is written on its own equity line, inside the equity subtotal.
    const std::string result = f ? t.chart.at(t.settings.at("var28")).bg2 : t.chart.at(t.settings.at("var28")).bg;
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result[0], 'P');
    EXPECT_TRUE(lines.count(result.substr(0, 2) + "99"));
    for (const auto& [code, a] : t.chart) {
      if (a.bd == "3" && (f ? a.bg2 : a.bg) == result && t.settings.at("var28").substr(0, 2) != code.substr(0, 2)) {
        ADD_FAILURE() << code << " would be hidden under the year's result";
      }
    }
    // Every detail line receives some account (headings, subtotals and A000 excepted).
    for (const auto& [code, tc] : lines) {
      if (code != "A000" && code.substr(2) != "99" && code.substr(2) != "00" && code != "P105") {
        EXPECT_TRUE(used.count(code)) << code << " receives no account";
      }
    }
  }
}

TEST(ShippedTemplate, DocumentTypesAndOrigins) {
  const Shipped& t = shipped();
  const std::map<std::string, std::string> docs = {
      {"01", "FACTURA"},         {"02", "RECIBO POR HONORARIO"}, {"03", "BOLETA DE VENTA"},
      {"07", "NOTA DE CRÉDITO"}, {"08", "NOTA DE DÉBITO"},       {"12", "TICKET MÁQ. REGISTR."},
      {"14", "RECIBO SERV. PÚBLICO"}, {"50", "DUA IMPORTACIÓN"}, {"91", "COMPROB. NO DOMICIL."},
      {"97", "NC NO DOMICILIADO"},    {"98", "ND NO DOMICILIADO"},
      // Later additions to the tax authority's table.
      {"33", "MANIFIESTO PASAJEROS"}, {"42", "TARJETA CRÉD. PROPIA"}, {"43", "BOLETO AÉREO NO REG."},
      {"48", "COMPROB. OPERACIONES"}, {"55", "BVME FERROVIARIO"},     {"56", "COMPROB. PAGO SEAE"},
      {"89", "NOTA AJUSTE OPERAC."}};
  for (const auto& [td, doc] : docs) EXPECT_EQ(t.docTypes.count(td) ? t.docTypes.at(td) : "<none>", doc) << td;
  EXPECT_EQ(t.origins, (std::set<std::string>{"00", "01", "02", "03", "04", "05", "06", "99"}));
}

// A company created on a fresh start: the registry's first company does not exist and is
// made from the shipped template.
class FreshCompanyTest : public test::TempFolderTest {
 protected:
  void SetUp() override {
    TempFolderTest::SetUp();
    setenv("TALMERO_TEMPLATE_PATH", test::shippedTemplatePath().c_str(), 1);
    createStartingRegistry();
    openRegistry();
    prompts.answers = {1};                  // "LA RUTA NO EXISTE SE PROCEDERA A CREARLA": Yes
    prompts.dialogAnswers = {false, false};  // no import, company data as the template has them
    ASSERT_TRUE(SELEEMP(false));
    ASSERT_TRUE(S().companyOpen);
  }
  void TearDown() override {
    unsetenv("TALMERO_TEMPLATE_PATH");
    S().ODBF.reset();
    S().ODBF3.reset();
    S().OCON.reset();
    TempFolderTest::TearDown();
  }
  Database& db() { return *S().OCON; }
  std::string setting(const std::string& col) { return db().query("SELECT " + col + " FROM vkt_var")->str(col); }
};

TEST_F(FreshCompanyTest, PostsASaleAtOnceAndItsStatementsShowTheChartsLines) {
  EXPECT_EQ(S().VALIVAV, "4011102");
  EXPECT_EQ(S().VAUPD, "891");
  db().execute("INSERT INTO vkt_pc (rut, rs, codigo, pnj) VALUES ('20100070970', 'CLIENTE S.A.C.', '20100070970', '6')");
  // A sale of 1,000.00 + IGV 180.00 on the wizard's receivable, the sales tax account and sales.
  const std::string receivable = setting("cta13");
  ASSERT_TRUE(test::postSale(receivable, S().VALIVAV));
  EXPECT_TRUE(prompts.of(BoxKind::Stop).empty());

  auto sums = db().query("SELECT SUM(debe) AS d, SUM(haber) AS h, COUNT(*) AS n FROM vkt_vou WHERE mesv = '03'");
  EXPECT_EQ(sums->integer("n"), 3);
  EXPECT_EQ(sums->money("d"), sums->money("h"));
  // Each line moved its account and its two-character parent; the customer owes the invoice.
  for (auto [cuenta, debe, haber] : {std::tuple{receivable, 118000, 0}, {std::string("12"), 118000, 0},
                                     {std::string("4011102"), 0, 18000}, {std::string("40"), 0, 18000},
                                     {std::string("70121"), 0, 100000}, {std::string("70"), 0, 100000}}) {
    auto r = db().query("SELECT debe03, haber03 FROM vkt_plan WHERE cuenta = ?", {cuenta});
    ASSERT_FALSE(r->eof()) << cuenta;
    EXPECT_EQ(r->money("debe03"), Money::fromCents(debe)) << cuenta;
    EXPECT_EQ(r->money("haber03"), Money::fromCents(haber)) << cuenta;
  }
  EXPECT_EQ(db().query("SELECT saldos FROM vkt_pc")->money("saldos"), Money::fromCents(118000));

  // The trial balance rolls the sale into the chart's levels and stays square.
  Money debit, credit;
  std::map<std::string, Money> monto;
  for (const TrialBalanceRow& r : trialBalanceRows("0", "9999999999", 1, TrialBalanceScope::AllAccounts)) {
    monto[r.cuenta] = r.monto;
    if (r.bd == "3") {
      debit += r.movd;
      credit += r.movh;
    }
  }
  EXPECT_EQ(debit, Money::fromCents(118000));
  EXPECT_EQ(credit, debit);
  for (const char* c : {"12", "121", "1212", "121201"}) EXPECT_EQ(monto[c], Money::fromCents(118000)) << c;
  for (const char* c : {"70", "701", "7012", "70121"}) EXPECT_EQ(monto[c], Money::fromCents(100000)) << c;

  // Both formats lay the sale out on the chart's lines; nothing lands without a line.
  struct Expect {
    int format;
    const char *receivables, *taxes, *result, *sales;
  } formats[] = {{1, "A115", "P110", "P340", "R105"}, {2, "A115", "P110", "P315", "R105"}};
  for (const Expect& e : formats) {
    SCOPED_TRACE(e.format);
    prompts.clear();
    prompts.answers.clear();
    StatementLayout l = CALBG("S", e.format, 2);
    EXPECT_TRUE(l.unplaced.empty());
    EXPECT_FALSE(prompts.saw("Cuenta sin destino en el Balance"));
    std::map<std::string, Money> left, right;
    for (const StatementRow& r : l.rows) {
      if (!r.cuenta.empty()) left[r.cuenta] = r.monto;
      if (!r.cuenta2.empty()) right[r.cuenta2] = r.monto2;
    }
    EXPECT_EQ(left[e.receivables], Money::fromCents(118000));
    EXPECT_EQ(left["A199"], Money::fromCents(118000));
    EXPECT_EQ(left["A999"], Money::fromCents(118000));
    EXPECT_EQ(right[e.taxes], Money::fromCents(18000));
    EXPECT_EQ(right[e.result], Money::fromCents(100000));
    EXPECT_EQ(right["P399"], Money::fromCents(100000));
    EXPECT_EQ(right["P999"], left["A999"]);
    const std::string n = std::string(e.sales).substr(1);
    EXPECT_EQ(left["F" + n], Money::fromCents(100000));
    EXPECT_EQ(left["N" + n], Money::fromCents(100000));
    // The income statements end on the year's result, equal to the balance sheet's.
    EXPECT_EQ(left["F999"], right[e.result]);
    EXPECT_EQ(left["N999"], right[e.result]);
  }
}

// One voucher of the diary: its lines' account, debit and credit in cents.
using Voucher = std::vector<std::tuple<const char*, int64_t, int64_t>>;

// A trading company's February: sells 5,000.00, buys 2,000.00, sells goods that cost 1,500.00,
// pays 300.00.
const std::vector<Voucher> kTradingFebruary = {
    {{"121201", 590000, 0}, {"4011102", 0, 90000}, {"70121", 0, 500000}},
    {{"601", 200000, 0}, {"4011101", 36000, 0}, {"421201", 0, 236000}},
    {{"691", 150000, 0}, {"201", 0, 150000}},
    {{"6361", 30000, 0}, {"10101", 0, 30000}}};

// A company's months on the shipped chart: a trading company sells goods (70 against 12), buys
// them (60 against 42), records what it sold at cost (69 against 20), pays its expenses (62 to
// 68) and runs each month's transfer entries; a services or manufacturing company likewise.
class CompanyMonthsTest : public FreshCompanyTest {
 protected:
  void month(int m) {
    ASSERT_TRUE(changeWorkMonth(m));
    S().WCFECHA = Date(std::stoi(S().NOMCIA4), m, 20);
    voucher = 0;
  }
  // One voucher of the diary, square.
  void post(const Voucher& lines) {
    ++voucher;
    int64_t debe = 0, haber = 0;
    for (const auto& [cuenta, d, h] : lines) {
      S().WMTV = " ";
      ASSERT_TRUE(IV(test::diaryLine(voucher, cuenta, d, h, "OPERACIONES DEL MES"))) << cuenta;
      debe += d;
      haber += h;
    }
    ASSERT_EQ(debe, haber);
  }
  void transfers() {
    ASSERT_TRUE(runTransfers());
    EXPECT_TRUE(prompts.of(BoxKind::Stop).empty());
  }
  // Every line of the statements with its amount; no account is left without a line.
  std::map<std::string, Money> statements(int format, int period) {
    const StatementLayout l = CALBG("S", format, period);
    EXPECT_TRUE(l.unplaced.empty());
    std::map<std::string, Money> m;
    for (const StatementRow& r : l.rows) {
      if (!r.cuenta.empty()) m[r.cuenta] = r.monto;
      if (!r.cuenta2.empty()) m[r.cuenta2] = r.monto2;
    }
    return m;
  }
  // The result of the period on the balance sheet and at the foot of both income statements,
  // in both formats, and in the worksheet's three pairs of columns.
  void expectResult(int period, int64_t cents) {
    for (auto [format, resultLine] : {std::pair{1, "P340"}, {2, "P315"}}) {
      SCOPED_TRACE("formato " + std::to_string(format) + (period == 1 ? " mensual" : " acumulado"));
      auto m = statements(format, period);
      const std::string r = Money::fromCents(cents).format();
      EXPECT_EQ(m[resultLine].format() + " | " + m["N999"].format() + " | " + m["F999"].format(),
                r + " | " + r + " | " + r)
          << "balance | naturaleza | función";
      EXPECT_EQ(m["P999"], m["A999"]);
    }
    // The worksheet's result row balances its three pairs of columns with the same amount.
    const auto rows = worksheetRows(1, period, "3");
    ASSERT_GE(rows.size(), 4u);
    const WorksheetRow& w = rows[rows.size() - 2];
    EXPECT_EQ((w.m[kPasivo] - w.m[kActivo]).format() + " | " + (w.m[kPerdida] - w.m[kGanancia]).format() + " | " +
                  (w.m[kPerfun] - w.m[kGanfun]).format(),
              Money::fromCents(cents).format() + " | " + Money::fromCents(cents).format() + " | " +
                  Money::fromCents(cents).format())
        << "hoja de trabajo: balance | naturaleza | función, " << (period == 1 ? "mensual" : "acumulado");
  }
  // The working month's debit and credit of an account.
  std::pair<Money, Money> movement(const std::string& cuenta) {
    const std::string mm = S().W_MMES;
    auto r = db().query("SELECT debe" + mm + " AS d, haber" + mm + " AS h FROM vkt_plan WHERE cuenta = ?", {cuenta});
    EXPECT_FALSE(r->eof()) << cuenta;
    return r->eof() ? std::pair<Money, Money>{} : std::pair{r->money("d"), r->money("h")};
  }
  int voucher = 0;
};

TEST_F(CompanyMonthsTest, PurchasesCostOfSalesAndExpensesGiveOneResultInTheThreeStatements) {
  month(2);
  for (const Voucher& v : kTradingFebruary) post(v);
  transfers();
  // March: sells 20,000.00, buys 10,000.00, sells goods that cost 6,000.00 and spends 5,280.00
  // on sixteen accounts of 62 to 68, 320.00 of it financial.
  month(3);
  post({{"121201", 2360000, 0}, {"4011102", 0, 360000}, {"70121", 0, 2000000}});
  post({{"601", 1000000, 0}, {"4011101", 180000, 0}, {"421201", 0, 1180000}});
  post({{"691", 600000, 0}, {"201", 0, 600000}});
  const std::pair<const char*, int64_t> expenses[] = {
      {"6211", 150000}, {"6271", 13500}, {"6291", 12500}, {"6311", 8000}, {"632", 40000}, {"634", 15000},
      {"635", 90000},   {"6361", 22000}, {"6364", 9500},  {"641", 6000},  {"643", 4500},  {"651", 11000},
      {"659", 4000},    {"673", 30000},  {"6761", 2000},  {"684", 110000}};
  int64_t spent = 0;
  for (const auto& [cuenta, amount] : expenses) {
    post({{cuenta, amount, 0}, {std::string(cuenta) == "684" ? "395" : "10101", 0, amount}});
    spent += amount;
  }
  ASSERT_EQ(spent, 528000);
  transfers();

  // The month gives 8,720.00, the year so far 11,920.00: the goods bought and not sold are
  // stock, and the statement by nature counts the purchases against their variation.
  struct Period {
    int period;
    int64_t result, stock, bought;
  } periods[] = {{1, 872000, 400000, 1000000}, {2, 1192000, 450000, 1200000}};
  struct Format {
    int format;
    const char *resultLine, *stock;
  } formats[] = {{1, "P340", "A140"}, {2, "P315", "A125"}};
  for (const Period& p : periods) {
    for (const Format& f : formats) {
      SCOPED_TRACE(std::to_string(f.format) + (p.period == 1 ? " mensual" : " acumulado"));
      auto m = statements(f.format, p.period);
      EXPECT_EQ(m[f.resultLine], Money::fromCents(p.result));
      EXPECT_EQ(m["F999"], m[f.resultLine]);
      EXPECT_EQ(m["N999"], m[f.resultLine]);
      EXPECT_EQ(m["P999"], m["A999"]);
      EXPECT_EQ(m[f.stock], Money::fromCents(p.stock));
      if (f.format == 1) {
        EXPECT_EQ(m["N210"], Money::fromCents(-p.bought));  // COMPRAS
        EXPECT_EQ(m["N215"], Money::fromCents(p.bought));   // VARIACIÓN DE INVENTARIOS
      } else {
        EXPECT_EQ(m["N210"], Money());  // COMPRAS Y VARIACIÓN DE INVENTARIOS
      }
    }
  }
  EXPECT_FALSE(prompts.saw("Cuenta sin destino en el Balance"));

  // The analysis spreads the expenses as the transfers moved them: 94 administration, 97
  // financial; purchases are no expense by function.
  struct Spread {
    int period;
    const char* cuenta;
    int64_t m94, m97;
  } spreads[] = {{1, "6361", 22000, 0}, {1, "67", 0, 32000},   {1, "9", 496000, 32000},
                 {2, "6361", 52000, 0}, {2, "63", 214500, 0},  {2, "9", 526000, 32000}};
  for (int period : {1, 2}) {
    std::map<std::string, ExpenseRow> rows;
    for (const ExpenseRow& r : expenseRows("S", period)) rows[r.cuenta] = r;
    EXPECT_FALSE(rows.count("60") || rows.count("601")) << period;
    for (const Spread& s : spreads) {
      if (s.period != period) continue;
      ASSERT_TRUE(rows.count(s.cuenta)) << s.cuenta;
      EXPECT_EQ(rows[s.cuenta].m[4], Money::fromCents(s.m94)) << period << " " << s.cuenta;
      EXPECT_EQ(rows[s.cuenta].m[7], Money::fromCents(s.m97)) << period << " " << s.cuenta;
    }
  }
  EXPECT_FALSE(prompts.saw("Verificar destinos"));
}

// A charge covered by a provision: the provision pays it and 781 offsets the expense by nature
// that it covers. The transfer entries carry it to the function as they carried the expense,
// so the three statements keep one result.
TEST_F(CompanyMonthsTest, ChargeCoveredByAProvisionReachesEveryStatement) {
  month(3);
  post({{"481", 1000, 0}, {"781", 0, 1000}});
  transfers();
  for (auto [format, resultLine] : {std::pair{1, "P340"}, {2, "P315"}}) {
    SCOPED_TRACE(format);
    auto m = statements(format, 1);
    EXPECT_EQ(m[resultLine], Money::fromCents(1000));
    EXPECT_EQ(m["N999"], m[resultLine]);
    EXPECT_EQ(m["F999"], m[resultLine]);
  }
}

// Supplies and packaging bought go into stock through the month's transfer entries (25x and
// 26x against 613 and 614); what is used from stock is charged to 613 or 614, and the transfer
// entries carry that use to its function. The credits those same entries post to 613 and 614
// are not carried again: the run reads every movement before it posts.
struct StockUse {
  const char* company;
  std::vector<Voucher> february, march;
  int64_t februaryResult, marchResult;
  const char* function;              // function account of what was used
  int64_t februaryUsed, marchUsed;   // its debit in each month
  const char* functionLine;          // its line in format 1
  int64_t stock;                     // stock at the end of March (format 1)
};

void PrintTo(const StockUse& c, std::ostream* os) { *os << c.company; }

class StockUseTest : public CompanyMonthsTest, public ::testing::WithParamInterface<StockUse> {};

TEST_P(StockUseTest, UseFromStockGivesOneResultInTheThreeStatements) {
  const StockUse& c = GetParam();
  month(2);
  for (const Voucher& v : c.february) post(v);
  transfers();
  EXPECT_EQ(movement(c.function).first, Money::fromCents(c.februaryUsed));
  expectResult(1, c.februaryResult);
  expectResult(2, c.februaryResult);
  EXPECT_EQ(statements(1, 1)[c.functionLine], Money::fromCents(-c.februaryUsed));

  month(3);
  for (const Voucher& v : c.march) post(v);
  transfers();
  // Only what was used reaches the function: the credit of the purchase into stock stays on 61.
  EXPECT_EQ(movement(c.function).first.format() + "|" + movement(c.function).second.format(),
            Money::fromCents(c.marchUsed).format() + "|" + Money().format());
  expectResult(1, c.marchResult);
  expectResult(2, c.februaryResult + c.marchResult);
  EXPECT_EQ(statements(1, 1)[c.functionLine], Money::fromCents(-c.marchUsed));
  EXPECT_EQ(statements(1, 2)["A140"], Money::fromCents(c.stock));
  EXPECT_FALSE(prompts.saw("Cuenta sin destino en el Balance"));
  // A second run of the month is refused and moves nothing.
  prompts.clear();
  EXPECT_FALSE(runTransfers());
  EXPECT_EQ(movement(c.function).first, Money::fromCents(c.marchUsed));
  expectResult(1, c.marchResult);
}

INSTANTIATE_TEST_SUITE_P(
    ShippedTemplate, StockUseTest,
    ::testing::Values(
        // A trading company buys 400.00 of packaging in March and uses 250.00 of it on what it
        // sells: 5,000.00 sold in February, 10,000.00 in March.
        StockUse{"comercial",
                 kTradingFebruary,
                 {{{"121201", 1180000, 0}, {"4011102", 0, 180000}, {"70121", 0, 1000000}},
                  {{"601", 400000, 0}, {"4011101", 72000, 0}, {"421201", 0, 472000}},
                  {{"691", 300000, 0}, {"201", 0, 300000}},
                  {{"6042", 40000, 0}, {"4011101", 7200, 0}, {"421201", 0, 47200}},
                  {{"614", 25000, 0}, {"262", 0, 25000}},
                  {{"6361", 100000, 0}, {"10101", 0, 100000}}},
                 320000, 575000, "951", 0, 25000, "F305", 165000},
        // A services company buys 600.00 of supplies in February and uses 450.00 of them, and
        // 100.00 more in March; its staff and rent are administration.
        StockUse{"servicios",
                 {{{"121201", 708000, 0}, {"4011102", 0, 108000}, {"70321", 0, 600000}},
                  {{"6032", 60000, 0}, {"4011101", 10800, 0}, {"421201", 0, 70800}},
                  {{"613", 45000, 0}, {"252", 0, 45000}},
                  {{"6211", 200000, 0}, {"4111", 0, 200000}}},
                 {{{"121201", 944000, 0}, {"4011102", 0, 144000}, {"70321", 0, 800000}},
                  {{"613", 10000, 0}, {"252", 0, 10000}},
                  {{"635", 150000, 0}, {"10101", 0, 150000}}},
                 355000, 640000, "941", 245000, 160000, "F310", 5000}),
    [](const ::testing::TestParamInfo<StockUse>& i) { return std::string(i.param.company); });

// A manufacturer divides the expense accounts that serve production and in-house construction
// from those of administration and routes the first to 921 against 791: 92 stays out of the
// statements. Finished goods enter stock against 71, the shed it built against 72, and what it
// sold leaves stock through 69.
TEST_F(CompanyMonthsTest, ManufacturerRoutesProductionCostsTo92AndTheThreeStatementsAgree) {
  // The chart screen: the divided account becomes a sub-account, its parts posting accounts
  // with the parent's type and lines, each routed to its function.
  auto divide = [&](const std::string& parent, std::vector<std::tuple<std::string, std::string, std::string>> parts) {
    auto p = db().query("SELECT cuenta2, nombre, bd, rnf, cta, tdebe, thaber, sd, bmoneda, bg, bg2 FROM vkt_plan"
                        " WHERE cuenta = ?",
                        {parent});
    ASSERT_FALSE(p->eof()) << parent;
    for (const auto& [cuenta, nombre, tdebe] : parts) {
      ASSERT_EQ(saveAccountRow({}, talmero::Account{cuenta, "", nombre, "3", p->str("rnf"), p->str("cta"), tdebe, "791", p->str("sd"), ""},
                               true),
                RowChange::Written)
          << cuenta;
      db().execute("UPDATE vkt_plan SET bg = ?, bg2 = ? WHERE cuenta = ?", {p->str("bg"), p->str("bg2"), cuenta});
    }
    const talmero::Account shown{parent,        p->str("cuenta2"), p->str("nombre"), p->str("bd"), p->str("rnf"),
                                 p->str("cta"), p->str("tdebe"),   p->str("thaber"), p->str("sd"), p->str("bmoneda")};
    ASSERT_EQ(saveAccountRow(shown, talmero::Account{parent, "", p->str("nombre"), "2", p->str("rnf"), "", "", "", "", ""}, false),
              RowChange::Written);
  };
  divide("6211", {{"62111", "SUELDOS - PRODUCCIÓN", "921"}, {"62112", "SUELDOS - ADMINISTRACIÓN", "941"}});
  divide("6361", {{"63611", "ENERGÍA - PRODUCCIÓN", "921"}, {"63612", "ENERGÍA - ADMINISTRACIÓN", "941"}});
  divide("684", {{"6841", "DEPREC. PPE - PRODUCCIÓN", "921"}, {"6842", "DEPREC. PPE - ADMINISTRACIÓN", "941"}});
  divide("673", {{"6731", "INTERESES - OBRAS PROPIAS", "921"}, {"6732", "INTERESES - OTROS", "971"}});

  month(3);
  post({{"602", 300000, 0}, {"4011101", 54000, 0}, {"421201", 0, 354000}});  // raw materials bought
  post({{"612", 200000, 0}, {"241", 0, 200000}});                             // and used
  // Wages: 1,500.00 in the plant, 600.00 building a shed, 800.00 in the office.
  post({{"62111", 210000, 0}, {"62112", 80000, 0}, {"4111", 0, 290000}});
  post({{"63611", 40000, 0}, {"63612", 10000, 0}, {"10101", 0, 50000}});
  post({{"6841", 30000, 0}, {"395", 0, 30000}});
  post({{"211", 420000, 0}, {"711", 0, 420000}});  // 2,000 + 1,500 + 400 + 300 of goods made
  post({{"332", 60000, 0}, {"722", 0, 60000}});    // the shed
  // Interest on the loan that financed the shed, capitalised in it.
  post({{"6731", 5000, 0}, {"455", 0, 5000}});
  post({{"332", 5000, 0}, {"725", 0, 5000}});
  post({{"121201", 826000, 0}, {"4011102", 0, 126000}, {"7022", 0, 700000}});
  post({{"692", 300000, 0}, {"211", 0, 300000}});
  transfers();
  // Production and construction reach 921 only; administration is 900.00.
  EXPECT_EQ(movement("921").first, Money::fromCents(285000));
  EXPECT_EQ(movement("941").first, Money::fromCents(90000));
  EXPECT_EQ(movement("612").second, Money::fromCents(300000)) << "raw materials used stay on 612";

  // 7,000.00 sold, 3,000.00 of it at cost, 900.00 of administration.
  expectResult(1, 310000);
  expectResult(2, 310000);
  auto m = statements(1, 1);
  EXPECT_EQ(m["F205"], Money::fromCents(-300000));
  EXPECT_EQ(m["F310"], Money::fromCents(-90000));
  EXPECT_EQ(m["N115"], Money::fromCents(420000));
  EXPECT_EQ(m["N120"], Money::fromCents(65000));
  EXPECT_EQ(m["F610"], Money());
  EXPECT_EQ(m["A140"], Money::fromCents(100000 + 120000));
  EXPECT_EQ(statements(2, 1)["N110"], Money::fromCents(485000));
  EXPECT_FALSE(prompts.saw("Cuenta sin destino en el Balance"));
}

// Interest on a loan that finances stock, taken up into the goods: 673 against 455, then the
// goods against 792. 792 offsets the financial expense in both income statements.
TEST_F(CompanyMonthsTest, InterestTakenUpIntoStockOffsetsTheFinancialExpense) {
  month(3);
  post({{"10101", 100000, 0}, {"70121", 0, 100000}});
  post({{"673", 10000, 0}, {"455", 0, 10000}});
  post({{"201", 10000, 0}, {"792", 0, 10000}});
  transfers();
  expectResult(1, 100000);
  expectResult(2, 100000);
  for (auto [format, financial] : {std::pair{1, "610"}, {2, "410"}}) {
    auto m = statements(format, 1);
    EXPECT_EQ(m[std::string("N") + financial], Money()) << format;
    EXPECT_EQ(m[std::string("F") + financial], Money()) << format;
  }
}

}  // namespace
