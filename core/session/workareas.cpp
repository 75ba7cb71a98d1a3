/*
 * Keeps one process-wide registry of DBF tables, each open under an alias that is matched after
 * spaces are removed and letters uppercased, with one alias marked current. USE closes any table
 * already under the alias, opens the new one, records it and makes it current. SELECT, area and
 * currentArea look tables up by that key. CERRAR and closeAllTablesBut remove entries and clear
 * the current alias. ADD_REC and REC_LOCK retry on the current table with a pause that
 * setRetryPause can replace.
 */
#include "session/workareas.h"

#include <algorithm>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace talmero {

namespace {

struct Areas {
  // Each entry owns its table, and USE closes an alias before reopening it, so each key appears at
  // most once.
  std::vector<std::pair<std::string, std::unique_ptr<DbfTable>>> open;  // in opening order
  std::string current;
  std::function<void()> pause;
  // Counts successful opens per key; closing never decrements or erases a count.
  std::map<std::string, uint64_t> openings;
};

Areas& areas() {
  // A function-local static, built on first use.
  static Areas a;
  return a;
}

// "tmp ag" and "TMPAG" both give the key "TMPAG".
std::string key(const std::string& alias) {
  std::string k;
  for (char c : alias)
    if (c != ' ') k += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return k;
}

auto find(const std::string& k) {
  auto& v = areas().open;
  return std::find_if(v.begin(), v.end(), [&](const auto& e) { return e.first == k; });
}

void pauseHalfSecond() {
  if (areas().pause) areas().pause();
  else std::this_thread::sleep_for(std::chrono::milliseconds(500));
}

// One attempt, then more every half second while time remains (0 = no limit).
bool retry(double seconds, const std::function<bool()>& attempt) {
  if (attempt()) return true;
  double left = seconds;
  // With seconds 1 there are attempts at left 1 and 0.5, each followed by a pause, then left
  // reaches 0, so three attempts in all; a negative time gives only the first attempt.
  while (seconds == 0 || left > 0) {
    if (attempt()) return true;
    pauseHalfSecond();
    left -= 0.5;
  }
  return false;
}

}  // namespace

DbfTable& USE(const std::string& alias, const std::filesystem::path& file, DbfMode mode) {
  std::string k = key(alias);
  // If the open below throws, CERRAR has already run, so the alias stays closed, uncounted, and no
  // longer current.
  CERRAR(k);
  auto t = DbfTable::open(file, mode, k);
  DbfTable& ref = *t;
  areas().open.emplace_back(k, std::move(t));
  areas().current = k;
  ++areas().openings[k];
  return ref;
}

uint64_t areaOpenings(const std::string& alias) {
  auto it = areas().openings.find(key(alias));
  return it == areas().openings.end() ? 0 : it->second;
}

bool SELECT(const std::string& alias) {
  std::string k = key(alias);
  if (find(k) == areas().open.end()) return false;
  areas().current = k;
  return true;
}

DbfTable* area(const std::string& alias) {
  auto it = find(key(alias));
  return it == areas().open.end() ? nullptr : it->second.get();
}

DbfTable* currentArea() { return areas().current.empty() ? nullptr : area(areas().current); }

std::string currentAlias() { return currentArea() ? areas().current : std::string(); }

void CERRAR(const std::string& alias) {
  std::string k = key(alias);
  auto it = find(k);
  if (it == areas().open.end()) return;
  // The entry is erased and current cleared before close, so even a throwing close leaves the
  // alias gone.
  std::unique_ptr<DbfTable> t = std::move(it->second);
  areas().open.erase(it);
  if (areas().current == k) areas().current.clear();
  t->close();
}

void closeAllTables() { closeAllTablesBut(""); }

void closeAllTablesBut(const std::string& alias) {
  auto& v = areas().open;
  const std::string kept = key(alias);
  std::unique_ptr<DbfTable> keep;
  std::exception_ptr err;
  // Closes from the last opened back, keeps only the first close error and rethrows it after every
  // other table is closed and the kept one is reinserted as the only entry.
  while (!v.empty()) {
    std::unique_ptr<DbfTable> t = std::move(v.back().second);
    const bool isKept = !kept.empty() && v.back().first == kept;
    v.pop_back();
    if (isKept) {
      keep = std::move(t);
      continue;
    }
    try {
      t->close();
    } catch (...) {
      if (!err) err = std::current_exception();
    }
  }
  areas().current.clear();
  if (keep) areas().open.emplace_back(kept, std::move(keep));
  if (err) std::rethrow_exception(err);
}

bool ADD_REC(double seconds) {
  DbfTable* t = currentArea();
  if (!t) return false;
  return retry(seconds, [t] { return t->append(); });
}

bool REC_LOCK(double seconds) {
  DbfTable* t = currentArea();
  if (!t) return false;
  return retry(seconds, [t] { return t->lockRecord(); });
}

void setRetryPause(std::function<void()> pause) { areas().pause = std::move(pause); }

}  // namespace talmero
