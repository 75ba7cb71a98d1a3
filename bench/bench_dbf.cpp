// Writes and reads 25,000 records of a 10-field table (the size of a company's cache load)
// and prints the median of several runs.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/dbf.h"

#include "timing.h"

using namespace talmero;
using namespace talmero::bench;

namespace {

// With 7 runs, the median is the fourth of the sorted times.
const int kRecords = 25000;
const int kRuns = 7;

// The ten fields cover the four kinds used here: character, numeric, date and logical.
const std::vector<DbfField> kFields = {
    {"CUENTA", 'C', 12, 0}, {"NOMBRE", 'C', 60, 0},  {"MONEDA", 'C', 1, 0},
    {"DEBE", 'N', 15, 2},   {"HABER", 'N', 15, 2},   {"DEBED", 'N', 15, 2},
    {"HABERD", 'N', 15, 2}, {"TASA", 'N', 10, 4},    {"FECHA", 'D', 8, 0},
    {"ACTIVA", 'L', 1, 0}};

}  // namespace

int main() {
  auto dir = std::filesystem::temp_directory_path() / "talmero-bench-dbf";
  std::filesystem::create_directories(dir);
  auto file = dir / "cache.dbf";
  std::vector<double> write, writeOrdered, readRec, orderBuild, readOrder, seeks;
  for (int run = 0; run < kRuns; ++run) {
    auto t0 = Clock::now();
    // t0 is reset at the start of the ordered pass, so this create falls outside every measured
    // span.
    DbfTable::create(file, kFields);
    // The ordered pass runs first and the plain pass second, so the reads below see the table as
    // written without an order.
    for (bool ordered : {true, false}) {
      if (ordered) t0 = Clock::now();
      DbfTable::create(file, kFields);
      auto t = DbfTable::open(file);
      // The comma operator keeps both calls under the if.
      if (ordered) t->addOrder("CTA", "UPPER(cuenta)+moneda"), t->setOrder("CTA");
      for (int i = 0; i < kRecords; ++i) {
        char code[16];
        // 7919 shares no factor with 100000 and i stays below 100000, so all 25,000 codes differ:
        // i 1 gives 7919 and i 13 gives 2947.
        std::snprintf(code, sizeof code, "%d", (i * 7919) % 100000);
        t->appendFast();
        t->set("cuenta", code);
        t->set("nombre", "Proveedor número " + std::to_string(i));
        t->set("moneda", i % 2 ? "S" : "D");
        t->set("debe", Money::fromCents(i * 101));
        t->set("haber", Money::fromCents(i * 37));
        t->set("debed", Money::fromCents(i * 3));
        t->set("haberd", Money::fromCents(i));
        t->set("tasa", Rate::parseOr0("3.7512"));
        t->set("fecha", Date(2024, 1 + i % 12, 1 + i % 28));
        t->set("activa", i % 3 == 0);
      }
      t->close();
      // Restarting t0 here makes the plain pass's span, which ends at t1 and is kept as write,
      // start after the ordered file is closed.
      if (ordered) writeOrdered.push_back(ms(Clock::now() - t0)), t0 = Clock::now();
    }
    auto t1 = Clock::now();
    auto t = DbfTable::open(file);
    Money sum;
    // Sums debe in record order; only row 0 adds zero, so a zero sum marks a bad read.
    for (t->goTop(); !t->eof(); t->skip()) sum += t->money("debe");
    auto t2 = Clock::now();
    // The order built here is on UPPER(cuenta) alone and is timed by itself on the open table.
    t->addOrder("CTA", "UPPER(cuenta)");
    t->setOrder("CTA");
    auto t3 = Clock::now();
    long n = 0;
    for (t->goTop(); !t->eof(); t->skip()) n += t->str("nombre").size() > 0;
    auto t4 = Clock::now();
    long found = 0;
    // Each seek uses a code written above, so every seek should hit.
    for (int i = 0; i < kRecords; ++i) found += t->seek(std::to_string((i * 7919) % 100000));
    auto t5 = Clock::now();
    // A mismatch only prints a warning; the timings of the run are still kept.
    if (n != kRecords || found != kRecords || sum.isZero()) std::printf("unexpected result\n");
    write.push_back(ms(t1 - t0));
    readRec.push_back(ms(t2 - t1));
    orderBuild.push_back(ms(t3 - t2));
    readOrder.push_back(ms(t4 - t3));
    seeks.push_back(ms(t5 - t4));
  }
  std::printf("DBF, %d records x %zu fields, median of %d runs:\n", kRecords, kFields.size(), kRuns);
  std::printf("  create + appendFast + set + close : %8.2f ms\n", median(write));
  std::printf("  the same with an order kept        : %8.2f ms\n", median(writeOrdered));
  std::printf("  read in record order              : %8.2f ms\n", median(readRec));
  std::printf("  build order UPPER(cuenta)         : %8.2f ms\n", median(orderBuild));
  std::printf("  read in that order                : %8.2f ms\n", median(readOrder));
  std::printf("  %d seeks                       : %8.2f ms\n", kRecords, median(seeks));
  std::filesystem::remove_all(dir);
  return 0;
}
