// One station of a shared company, run as a process of its own by the shared-folder tests:
//   station <company> <lines> [uid]
// opens the company (lines < 0: reads it, as the import does), says "abrió" or "rehusó: …",
// posts each line in a transaction of its own and says "grabó <key>" once it is committed,
// says "listo", then keeps the company open until its standard input ends (a line "3" there
// posts three lines more first). With a uid (as root) it runs as that user.
#include <grp.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <memory>
#include <string>

#include "platform/db.h"

using namespace talmero;

namespace {

void post(Database& db, int lines) {
  for (int i = 0; i < lines; ++i) {
    static int n = 0;
    // Process numbers repeat across machines (1 in every container): the start's microsecond too.
    static const std::string station =
        std::to_string(::getpid()) + "." +
        std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::system_clock::now().time_since_epoch()).count() % 1000000);
    const std::string key = "E" + station + "-" + std::to_string(++n);
    Database::Transaction tx(db);
    db.execute("INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe, moneda, tc, glosa) "
               "VALUES (?, '05', '02', 1, '1041101', 100, 'S', 0, ?)",
               {key, std::string(200, 'x')});
    tx.commit();
    std::cout << "grabó " << key << std::endl;
  }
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
  try {
    if (lines < 0) {
      auto q = db->query("SELECT COUNT(*) AS n FROM vkt_vou");
      std::cout << "leyó " << q->integer("n") << std::endl;
    } else {
      post(*db, lines);
    }
    std::cout << "listo" << std::endl;
    for (std::string more; std::getline(std::cin, more);)
      if (lines >= 0 && !more.empty()) {
        post(*db, std::stoi(more));
        std::cout << "listo" << std::endl;
      }
  } catch (const std::exception& e) {
    std::cout << "falló: " << e.what() << std::endl;
  }
  return 0;
}
