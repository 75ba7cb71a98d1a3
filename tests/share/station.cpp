// One station of a shared company, run as a process of its own by the shared-folder tests:
//   station <company> <lines> [uid]
// opens the company (lines < 0: reads it, as the import does), says "abrió" or "rehusó: …",
// posts each line in a transaction of its own and says "grabó <key> <begin> <end>" once it is
// committed (the times in milliseconds of the machine's monotonic clock: when its transaction
// began, and when its commit ended), says "listo", then keeps the company open until its
// standard input ends. A line there posts more first: "3" three lines, each in a transaction of
// its own; "v 3" one voucher of three lines in one transaction, saying "confirma" as it
// commits; "w 3" the same, waiting for one more line of its input before it commits; "s 3"
// three lines in one statement that commits by itself, saying "confirma" as it begins; "r"
// reads the count of lines again ("leyó <n>"). Each line ends with "listo", or "falló: …" and
// the station goes on. With a uid (as root) it runs as that user.
#include <grp.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "platform/db.h"

using namespace talmero;

namespace {

long long nowMs() {
  timespec t {};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// The keys of this station's lines: "E<station>-<n>".
int lastKey = 0;
const std::string& keyPrefix() {
  // Process numbers repeat across machines (1 in every container): the start's microsecond too.
  static const std::string station =
      "E" + std::to_string(::getpid()) + "." +
      std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count() % 1000000) + "-";
  return station;
}
std::string nextKey() { return keyPrefix() + std::to_string(++lastKey); }

void sayPosted(const std::vector<std::string>& keys, long long begun) {
  const std::string span = " " + std::to_string(begun) + " " + std::to_string(nowMs());
  std::string out;
  for (const std::string& key : keys) out += "grabó " + key + span + "\n";
  std::cout << out << std::flush;
}

// `lines` lines in one transaction; `wait` asks for a line of input before the commit.
void voucher(Database& db, int lines, bool say, bool wait) {
  const long long begun = nowMs();
  std::vector<std::string> keys;
  Database::Transaction tx(db);
  for (int i = 0; i < lines; ++i) {
    keys.push_back(nextKey());
    db.execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe, moneda, tc, glosa) "
               "VALUES (?, '05', '02', 1, '1041101', 100, 'S', 0, ?)",
               {keys.back(), std::string(200, 'x')});
  }
  if (wait) {
    std::cout << "espera" << std::endl;
    std::string go;
    std::getline(std::cin, go);
  }
  if (say) std::cout << "confirma" << std::endl;
  tx.commit();
  sayPosted(keys, begun);
}

// `lines` lines in one statement outside any transaction: it commits by itself.
void statement(Database& db, int lines) {
  const long long begun = nowMs();
  const int first = lastKey + 1;
  std::vector<std::string> keys;
  for (int i = 0; i < lines; ++i) keys.push_back(nextKey());
  std::cout << "confirma" << std::endl;
  db.execute("WITH RECURSIVE k(n) AS (SELECT ? UNION ALL SELECT n + 1 FROM k WHERE n < ?) "
             "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe, moneda, tc, glosa) "
             "SELECT ? || n, '05', '02', 1, '1041101', 100, 'S', 0, ? FROM k",
             {first, lastKey, keyPrefix(), std::string(200, 'x')});
  sayPosted(keys, begun);
}

void read(Database& db) {
  auto q = db.query("SELECT COUNT(*) AS n FROM vkt_vou");
  std::cout << "leyó " << q->integer("n") << std::endl;
}

void post(Database& db, const std::string& order) {
  if (order == "r") {
    read(db);
    return;
  }
  if (order.size() > 2 && (order[0] == 'v' || order[0] == 'w')) {
    voucher(db, std::stoi(order.substr(2)), true, order[0] == 'w');
    return;
  }
  if (order.size() > 2 && order[0] == 's') {
    statement(db, std::stoi(order.substr(2)));
    return;
  }
  for (int i = std::stoi(order); i > 0; --i) voucher(db, 1, false, false);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  if (argc > 3) {
    const uid_t uid = static_cast<uid_t>(std::stoul(argv[3]));
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0) return 77;
  }
  const int lines = std::stoi(argv[2]);
  std::shared_ptr<Database> db;
  try {
    db = lines < 0 ? Database::openReadOnly(argv[1]) : std::make_shared<Database>(argv[1]);
  } catch (const std::exception& e) {
    std::cout << "rehusó: " << e.what() << std::endl;
    return 0;
  }
  std::cout << "abrió" << std::endl;
  std::string order = lines < 0 ? "r" : argv[2];
  do {
    if (order.empty() || (lines < 0 && order != "r")) continue;
    try {
      post(*db, order);
      std::cout << "listo" << std::endl;
    } catch (const std::exception& e) {
      std::cout << "falló: " << e.what() << std::endl;
    }
  } while (std::getline(std::cin, order));
  return 0;
}
