// The DBF table layer: file format, deleted records, orders and seeks, shared handles, locks.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <random>

#include "file_bytes.h"
#include "fixture.h"
#include "platform/dbf.h"
#include "platform/text.h"

namespace talmero {
namespace {

namespace fs = std::filesystem;
using test::fileBytes;

// Six fields whose widths plus the one-byte deletion flag give a 58-byte record
// (1+6+20+12+10+8+1), and whose descriptors give a header of 32+32*6+1 = 225 bytes, the sizes the
// format test checks.
const std::vector<DbfField> kFields = {
    {"CODIGO", 'C', 6, 0}, {"NOMBRE", 'C', 20, 0}, {"IMPORTE", 'N', 12, 2},
    {"TASA", 'N', 10, 4},  {"FECHA", 'D', 8, 0},   {"ACTIVO", 'L', 1, 0}};

class DbfTest : public test::TempFolderTest {
 protected:
  // Every call gives the same path, so each make() recreates the same table in the fixture's
  // temporary folder.
  fs::path file() { return dir / "t.dbf"; }
  // A table with the given (code, name) rows, in that record order.
  std::unique_ptr<DbfTable> make(const std::vector<std::pair<std::string, std::string>>& rows) {
    // create writes an empty table and open reads it back; field names are then used in lower
    // case, so lookups ignore case, as "NOMBRE" on the reopened table also shows.
    DbfTable::create(file(), kFields);
    auto t = DbfTable::open(file());
    for (const auto& [c, n] : rows) {
      t->appendFast();
      t->set("codigo", c);
      t->set("nombre", n);
    }
    // Flushing before returning puts the rows on disk for tests that close the handle, copy the
    // bytes or open a second handle or process.
    t->flush();
    return t;
  }
  std::vector<std::string> codesInOrder(DbfTable& t) {
    std::vector<std::string> out;
    // Walks the active order (record order when none is set) and collects the trimmed code, since
    // str drops the padding that raw keeps.
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(t.str("codigo"));
    return out;
  }
};

TEST_F(DbfTest, FileIsDbaseIiiWithWindows1252Text) {
  auto t = make({{"A1", "ñÑáéíóú"}});
  t->set("importe", Money::fromCents(-123456));
  t->set("tasa", Rate::parseOr0("3.45678"));
  t->set("fecha", Date(2024, 2, 29));
  t->set("activo", true);
  t->close();

  std::string b = fileBytes(file());
  // With one record the file is 225 + 58 + 1 bytes; the extra byte is the 0x1A end marker checked
  // below.
  const int hdr = 32 + 32 * 6 + 1, rec = 1 + 6 + 20 + 12 + 10 + 8 + 1;
  ASSERT_EQ(b.size(), size_t(hdr + rec + 1));
  EXPECT_EQ(b[0], 0x03);
  EXPECT_EQ(uint8_t(b[4]), 1);  // record count
  // The header and record lengths are 16-bit little-endian values at bytes 8–9 and 10–11.
  EXPECT_EQ(uint8_t(b[8]) | uint8_t(b[9]) << 8, hdr);
  EXPECT_EQ(uint8_t(b[10]) | uint8_t(b[11]) << 8, rec);
  EXPECT_EQ(b[29], 0x03);  // Windows-1252 driver
  EXPECT_EQ(b.substr(32, 7), std::string("CODIGO\0", 7));
  EXPECT_EQ(b[32 + 11], 'C');
  // Field descriptors are 32 bytes each from offset 32, so 32+64 is the third one, IMPORTE: type
  // at +11, width at +16, decimals at +17.
  EXPECT_EQ(b[32 + 64 + 11], 'N');
  EXPECT_EQ(b[32 + 64 + 16], 12);
  EXPECT_EQ(b[32 + 64 + 17], 2);
  EXPECT_EQ(b[hdr - 1], 0x0D);
  EXPECT_EQ(b.back(), 0x1A);
  std::string r = b.substr(hdr, rec);
  // The record opens with a blank deletion flag, then CODIGO left-aligned and space-padded to 6.
  EXPECT_EQ(r.substr(0, 7), " A1    ");
  EXPECT_EQ(r.substr(7, 7), "\xF1\xD1\xE1\xE9\xED\xF3\xFA");
  // IMPORTE starts at 1+6+20 = 27; -123456 cents is written right-aligned in 12 columns with 2
  // decimals.
  EXPECT_EQ(r.substr(27, 12), "    -1234.56");
  // 3.45678 is rounded to the field's 4 decimals, 3.4568, which is also what reads back below.
  EXPECT_EQ(r.substr(39, 10), "    3.4568");
  // The date is stored as YYYYMMDD and the logical as 'T', filling the last 9 bytes.
  EXPECT_EQ(r.substr(49, 9), "20240229T");

  auto u = DbfTable::open(file());
  EXPECT_EQ(u->str("NOMBRE"), "ñÑáéíóú");
  EXPECT_EQ(u->raw("nombre"), "ñÑáéíóú             ");
  EXPECT_EQ(u->money("importe"), Money::fromCents(-123456));
  EXPECT_EQ(u->rate("tasa"), Rate::parseOr0("3.4568"));
  EXPECT_EQ(u->date("fecha"), Date(2024, 2, 29));
  EXPECT_TRUE(u->logical("activo"));
}

TEST_F(DbfTest, NumbersAreExactAndOverflowIsRefused) {
  DbfTable::create(file(), {{"A", 'N', 17, 2}, {"B", 'N', 4, 0}, {"C", 'N', 8, 2}, {"D", 'N', 25, 5}});
  auto t = DbfTable::open(file());
  t->appendFast();
  // 9007199254740993 is 2^53+1, which a double cannot hold, so the exact round trip shows numbers
  // never pass through floating point.
  t->set("a", Money::fromCents(9007199254740993));  // beyond double's exact range
  t->set("b", int64_t(-999));
  t->set("c", Money::parseOr0("0.05"));
  EXPECT_EQ(t->money("a").cents(), 9007199254740993);
  EXPECT_EQ(t->integer("b"), -999);
  EXPECT_EQ(t->raw("c"), "    0.05");
  t->set("d", Money::fromCents(INT64_MIN + 1));
  // INT64_MIN+1 cents is -92233720368547758.07; the 5-decimal field pads it with zeros to fill 25
  // columns.
  EXPECT_EQ(t->raw("d"), " -92233720368547758.07000");
  EXPECT_EQ(t->money("d").cents(), INT64_MIN + 1);
  t->set("d", Rate::parseOr0("-0.0000051"));  // rounded half away from zero to 5 decimals
  EXPECT_EQ(t->raw("d"), "                 -0.00001");
  // -999 fills B's 4 columns; 12345 needs 5, so both the number and the text forms throw and the
  // old value stays.
  EXPECT_THROW(t->set("b", int64_t(12345)), DbfError);
  EXPECT_THROW(t->set("b", "12345"), DbfError);
  EXPECT_EQ(t->integer("b"), -999);  // left as it was
  EXPECT_THROW(t->set("nada", "x"), DbfError);
  // A text value is stored as written, "12.5", not reformatted to 2 decimals, yet it reads back as
  // 1250 cents.
  t->set("c", "12.5");
  EXPECT_EQ(t->raw("c"), "    12.5");
  EXPECT_EQ(t->money("c"), Money::fromCents(1250));
}

TEST_F(DbfTest, DeletedRecordsAreHiddenFromReadsSeeksAndCounts) {
  auto t = make({{"1", "UNO"}, {"2", "DOS"}, {"3", "TRES"}, {"4", "CUATRO"}});
  t->addOrder("COD", "codigo");
  t->goTo(2);
  t->deleteRecord();
  t->goTo(4);
  t->deleteRecord();
  EXPECT_EQ(t->count(), 2);
  // lastRec counts physical records, deleted ones included, while count gives only the 2 visible
  // ones.
  EXPECT_EQ(t->lastRec(), 4);
  EXPECT_EQ(codesInOrder(*t), (std::vector<std::string>{"1", "3"}));
  t->setOrder("cod");
  EXPECT_EQ(codesInOrder(*t), (std::vector<std::string>{"1", "3"}));
  EXPECT_FALSE(t->seek("2"));
  EXPECT_TRUE(t->eof());
  // goTo returns false for a deleted record instead of standing on it.
  EXPECT_FALSE(t->goTo(4));
  t->goBottom();
  EXPECT_EQ(t->str("codigo"), "3");
  t->setOrder("");
  t->goBottom();
  EXPECT_EQ(t->str("codigo"), "3");

  // Another handle (fresh from disk) hides them too; recall brings one back.
  t->close();
  auto u = DbfTable::open(file());
  EXPECT_EQ(u->count(), 2);
  EXPECT_EQ(codesInOrder(*u), (std::vector<std::string>{"1", "3"}));
  // pack drops the deleted records from the file, so the record count falls from 4 to 2.
  u->pack();
  EXPECT_EQ(u->lastRec(), 2);
  EXPECT_EQ(codesInOrder(*u), (std::vector<std::string>{"1", "3"}));
}

TEST_F(DbfTest, SeekPrefixAndSoftInSpanishUpperCaseOrder) {
  auto t = make({{"30", "Ñandú"}, {"10", "nube"}, {"20", "Oso"}, {"40", "ala"}, {"11", "NUBE"}});
  t->addOrder("NOM", "UPPER(nombre)");
  t->setOrder("NOM");
  // Ñ sorts after N and before O; "nube" and "NUBE" share the key NUBE and keep record order, so
  // 10 precedes 11.
  EXPECT_EQ(codesInOrder(*t), (std::vector<std::string>{"40", "10", "11", "30", "20"}));

  struct Case {
    const char* key;
    SeekMode mode;
    bool found;
    const char* standsOn;  // "" = eof
  } cases[] = {
      {"NUBE", SeekMode::Prefix, true, "10"},   // first of equal keys in record order
      {"nu", SeekMode::Prefix, true, "10"},     // prefix
      {"ÑA", SeekMode::Prefix, true, "30"},
      {"NZ", SeekMode::Prefix, false, ""},
      {"NZ", SeekMode::Soft, false, "30"},      // ñ sorts after n
      {"P", SeekMode::Soft, false, ""},          // nothing greater
      {"", SeekMode::Prefix, true, "40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    // An empty prefix matches every key and stands on the first entry; a failed Soft seek stands
    // on the next greater key, or at eof when none is greater.
    EXPECT_EQ(t->seek(c.key, c.mode), c.found);
    EXPECT_EQ(t->eof() ? "" : t->str("codigo"), c.standsOn);
  }
  t->seek("oso");
  // The key is UPPER of the whole 20-column field, so it keeps its trailing padding.
  EXPECT_EQ(t->currentKey(), "OSO                 ");
  t->skip(-1);
  EXPECT_EQ(t->str("codigo"), "30");
  // Skipping back past the first entry stops on it with bof set instead of leaving the table.
  t->skip(-10);
  EXPECT_TRUE(t->bof());
  EXPECT_EQ(t->str("codigo"), "40");
}

TEST_F(DbfTest, OrdersFollowWritesAndAppends) {
  auto t = make({{"B", "x"}, {"D", "x"}});
  // The key joins the padded fields, so "B" plus 5 spaces plus "x" forms the full key sought
  // below.
  t->addOrder("K", "codigo+nombre");
  t->setOrder("K");
  t->appendFast();
  t->set("codigo", "A");
  t->append();
  t->set("codigo", "C");
  // Locks taken by append are released before the order is read.
  t->unlockAll();
  EXPECT_EQ(codesInOrder(*t), (std::vector<std::string>{"A", "B", "C", "D"}));
  ASSERT_TRUE(t->seek("D"));
  // Changing a key field re-sorts the entry at once: D becomes 0 and moves to the top.
  t->set("codigo", "0");  // moves to the top of the order
  EXPECT_EQ(codesInOrder(*t), (std::vector<std::string>{"0", "A", "B", "C"}));
  ASSERT_TRUE(t->seek("B     x"));
  // The CODIGO part matches but the NOMBRE part does not, so a full-key seek fails.
  EXPECT_FALSE(t->seek("B     y"));
  t->zap();
  EXPECT_TRUE(t->eof());
  EXPECT_EQ(t->count(), 0);
}

TEST_F(DbfTest, SkippingAroundDeletedAndMovedRecordsInAnOrder) {
  auto t = make({{"C", ""}, {"A", ""}, {"E", ""}, {"B", ""}, {"D", ""}});
  t->addOrder("K", "codigo");
  t->setOrder("K");
  ASSERT_TRUE(t->seek("C"));
  // From C's former place in the order, skip goes on to D and skip(-1) to B.
  t->deleteRecord();  // the current record leaves the order; skipping goes on from its place
  t->skip();
  EXPECT_EQ(t->str("codigo"), "D");
  t->skip(-1);
  EXPECT_EQ(t->str("codigo"), "B");
  t->goBottom();
  EXPECT_EQ(t->str("codigo"), "E");
  t->skip();
  EXPECT_TRUE(t->eof());
  // At eof recno is lastRec()+1, here 5+1.
  EXPECT_EQ(t->recno(), 6);
  // From eof the first step back lands on E, the second on D.
  t->skip(-2);
  EXPECT_EQ(t->str("codigo"), "D");
  ASSERT_TRUE(t->seek("A"));
  t->set("codigo", "Z");  // moves to the end
  t->skip();
  EXPECT_TRUE(t->eof());
  t->goTop();
  EXPECT_EQ(t->str("codigo"), "B");
  t->pack();
  EXPECT_EQ(codesInOrder(*t), (std::vector<std::string>{"B", "D", "E", "Z"}));
}

TEST_F(DbfTest, KeyExpressionsOverNumbersDatesAndFunctions) {
  DbfTable::create(file(), kFields);
  auto t = DbfTable::open(file());
  struct Row {
    const char* code;
    int64_t cents;
    Date date;
  } rows[] = {{"X", 150000, Date(2024, 3, 1)}, {"Y", 2550, Date(2023, 12, 31)}, {"Z", 99, Date(2024, 1, 15)}};
  for (const auto& r : rows) {
    t->appendFast();
    t->set("codigo", r.code);
    t->set("importe", Money::fromCents(r.cents));
    t->set("fecha", r.date);
  }
  // The keys are "   1500.00", "     25.50" and "      0.99"; leading spaces sort first, which
  // gives Z, Y, X.
  t->addOrder("NUM", "STR(importe,10,2)");
  // DTOS gives YYYYMMDD, so 20231231 (Y) < 20240115 (Z) < 20240301 (X).
  t->addOrder("FEC", "DTOS(fecha)+codigo");
  // A key can be any function of the record; Y maps to "0", which sorts before "X" and "Z".
  t->addOrder("FN", [](const DbfTable& x) { return x.str("codigo") == "Y" ? std::string("0") : x.str("codigo"); });
  struct Case {
    const char* order;
    std::vector<std::string> codes;
    const char* seek;
    const char* found;
  } cases[] = {
      {"NUM", {"Z", "Y", "X"}, "     25.50", "Y"},
      {"FEC", {"Y", "Z", "X"}, "20240115Z", "Z"},
      {"FN", {"Y", "X", "Z"}, "0", "Y"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.order);
    t->setOrder(c.order);
    EXPECT_EQ(codesInOrder(*t), c.codes);
    ASSERT_TRUE(t->seek(c.seek));
    EXPECT_EQ(t->str("codigo"), c.found);
  }
  t->setOrder("NUM");
  t->seek("     25.50");
  EXPECT_EQ(t->currentKey(), "     25.50");
  // An unknown field fails when the order is added, and an unknown order name fails when it is
  // set.
  EXPECT_THROW(t->addOrder("MAL", "UPPER(nada)"), DbfError);
  EXPECT_THROW(t->setOrder("NADA"), DbfError);
}

TEST_F(DbfTest, AnotherProcessAppendsAndChanges) {
  auto t = make({{"1", "UNO"}});
  t->addOrder("COD", "codigo");
  t->setOrder("COD");
  // The child uses its own handle with no order, so its goTop reaches record 1 ("1"); its exit
  // code is 0 only if both the append and the lock succeed.
  pid_t child = fork();
  if (child == 0) {
    auto u = DbfTable::open(file());
    bool ok = u->append();
    u->set("codigo", "0");
    u->unlockAll();
    u->goTop();
    ok = ok && u->lockRecord();
    u->set("nombre", "CAMBIADO");
    u->unlockAll();
    // _exit leaves the child without running the test framework's teardown.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  t->goTop();
  EXPECT_EQ(t->lastRec(), 2);
  EXPECT_EQ(codesInOrder(*t), (std::vector<std::string>{"0", "1"}));
  ASSERT_TRUE(t->seek("1"));
  EXPECT_EQ(t->str("nombre"), "CAMBIADO");
}

// Random appends, key changes, deletions and recalls through two handles: the order always
// walks the visible records sorted by key, then record number.
TEST_F(DbfTest, OrderMatchesASortedModelThroughRandomChanges) {
  auto t = make({});
  // A second shared handle, opened by name, has no order; a quarter of the steps act through it,
  // and the order on t must still follow its writes.
  auto other = DbfTable::open(file(), DbfMode::Shared, "OTRO");
  t->addOrder("NOM", "UPPER(nombre)+codigo");
  t->setOrder("NOM");
  std::mt19937 rng(7);
  const char* names[] = {"ñu", "Nube", "nube", "árbol", "Ola", "ola", "zeta", ""};
  std::vector<std::pair<std::string, bool>> model;  // name, deleted
  for (int step = 0; step < 400; ++step) {
    DbfTable& h = rng() % 4 == 0 ? *other : *t;
    std::string name = names[rng() % 8];
    int op = static_cast<int>(rng() % 4);
    if (op == 0 || model.empty()) {
      h.appendFast();
      h.set("nombre", name);
      model.push_back({name, false});
    } else {
      // A 1-based record number drawn from the model, deleted records included.
      long r = static_cast<long>(rng() % model.size()) + 1;
      // With the order cleared, goTo reaches the physical record; if it refuses, the model must
      // mark that record deleted.
      h.setOrder("");
      if (!h.goTo(r)) {
        ASSERT_TRUE(model[r - 1].second);
        h.setOrder(&h == t.get() ? "NOM" : "");
        continue;
      }
      if (op == 1) h.set("nombre", name), model[r - 1].first = name;
      else if (op == 2) h.deleteRecord(), model[r - 1].second = true;
      else h.deleteRecord(), h.set("nombre", name), h.recall(), model[r - 1].first = name;
      h.setOrder(&h == t.get() ? "NOM" : "");
    }
    std::vector<std::pair<std::string, long>> want;
    for (size_t i = 0; i < model.size(); ++i)
      if (!model[i].second) want.push_back({collateKeyCp1252(toCp1252(padRight(model[i].first, 20))), long(i + 1)});
    std::sort(want.begin(), want.end());
    std::vector<long> got, expected;
    for (const auto& w : want) expected.push_back(w.second);
    for (t->goTop(); !t->eof(); t->skip()) got.push_back(t->recno());
    ASSERT_EQ(got, expected) << "step " << step;
  }
}

TEST_F(DbfTest, HandlesOfOneFileSeeEachOthersWrites) {
  auto a = make({{"1", "UNO"}});
  // Opened while a is still open, so both handles share the file; a's writes are not flushed.
  auto b = DbfTable::open(file(), DbfMode::Shared, "B");
  b->addOrder("COD", "codigo");
  b->setOrder("COD");
  a->goTop();
  a->set("nombre", "ONE");
  a->appendFast();
  a->set("codigo", "0");
  b->goTop();
  EXPECT_EQ(b->str("codigo"), "0");
  EXPECT_TRUE(b->seek("1"));
  EXPECT_EQ(b->str("nombre"), "ONE");
  EXPECT_EQ(b->count(), 2);
}

TEST_F(DbfTest, ExclusiveOpenRefusedWhileOpenElsewhere) {
  auto a = make({});
  // Exclusive open fails while another handle has the file, and a shared open fails while an
  // exclusive one holds it.
  EXPECT_THROW(DbfTable::open(file(), DbfMode::Exclusive), DbfError);
  a->close();
  auto x = DbfTable::open(file(), DbfMode::Exclusive);
  EXPECT_THROW(DbfTable::open(file(), DbfMode::Shared), DbfError);
}

TEST_F(DbfTest, BadFilesAreRefused) {
  make({{"1", "UNO"}, {"2", "DOS"}})->close();
  std::string good = fileBytes(file());
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"garbage", std::string(600, 'x')},
      {"empty", ""},
      {"truncated records", good.substr(0, good.size() - 20)},
      {"truncated header", good.substr(0, 40)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary stream is flushed and closed at the end of this statement, before the open
    // below.
    std::ofstream(dir / "bad.dbf", std::ios::binary) << c.bytes;
    EXPECT_THROW(DbfTable::open(dir / "bad.dbf"), DbfError);
  }
  EXPECT_THROW(DbfTable::open(dir / "none.dbf"), DbfError);
}

// Two processes on one record: the second cannot lock it until the first lets go.
TEST_F(DbfTest, RecordLockContendsAcrossProcesses) {
  make({{"1", "UNO"}, {"2", "DOS"}})->close();
  // ready tells the parent the child holds the lock and wrote the record; release tells the child
  // to let it go.
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  pid_t child = fork();
  if (child == 0) {
    auto t = DbfTable::open(file());
    bool ok = t->lockRecord();
    t->set("nombre", "HIJO");
    t->flush();
    char c = ok ? 'y' : 'n';
    (void)!write(ready[1], &c, 1);
    (void)!read(release[0], &c, 1);
    t->unlockAll();
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'y');
  auto t = DbfTable::open(file());
  // Both handles stand on record 1, which the child holds; skip moves to record 2, which is free.
  EXPECT_FALSE(t->lockRecord());
  t->skip();
  EXPECT_TRUE(t->lockRecord());  // another record is free
  t->unlockRecord();
  // A whole-file lock is refused while any record is locked elsewhere.
  EXPECT_FALSE(t->lockFile());
  EXPECT_TRUE(t->append());  // a locked record does not stop appends
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  t->goTop();
  EXPECT_TRUE(t->lockRecord());
  // Once the child has exited its lock is gone, and relocking reads its change from disk.
  EXPECT_EQ(t->str("nombre"), "HIJO");  // the lock reads the record afresh
  EXPECT_EQ(t->lastRec(), 3);
}

}  // namespace
}  // namespace talmero
