#pragma once
// A company copied from the template with a small chart of accounts and parties, open in
// the session on working month 05, for the posting tests.
#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "fixture.h"
#include "platform/db.h"
#include "posting/posting.h"

namespace talmero {
inline void PrintTo(const Money& m, std::ostream* os) { *os << m.toString(); }
}  // namespace talmero

namespace talmero::test {

class PostingTest : public TempFolderTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Copies the template to `dbFile`, empties its chart and parties and adds the fixture's.
  void makeCompany();
  // Opens `dbFile` in the session on working month `mm` with a seed below every key.
  void openCompany(const std::string& mm = "05");

  static void addAccount(Database& db, const std::string& code, const std::string& cta = "");
  static void addParty(Database& db, const std::string& rut);

  Database& db();
  Money planCol(const std::string& cuenta, const std::string& col);
  Money party(const std::string& rut, const std::string& col);
  std::string lineCol(const std::string& mtv, const std::string& col);
  int64_t count(const std::string& sql);

  std::filesystem::path dbFile;

 public:
  // A line with the usual values: soles, rate 1, on `cuenta`.
  static IvArgs line(const std::string& cuenta, Money debe, Money haber);
};

// Every account's month columns equal the sums of its stored lines (its own lines and, for
// a two-character row, the lines of its children), every party balance equals its lines on
// accounts kept by document, and every key is unique. Adds a gtest failure for each breach.
void expectBalancesMatchLines(Database& db);

// Every balance and settlement month, as one comparable picture.
std::map<std::string, std::string> balanceSnapshot(Database& db);
// Adds a failure for each entry of `want` that `got` lacks or holds otherwise.
void expectSame(const std::map<std::string, std::string>& got, const std::map<std::string, std::string>& want);

}  // namespace talmero::test
