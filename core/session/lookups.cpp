#include "session/lookups.h"

#include "platform/prompts.h"
#include "session/caches.h"
#include "session/workareas.h"

namespace talmero {

std::string F_BUSCAD(const std::string& table, const std::string& /*keyColumn*/, const std::string& key,
                     const std::string& column) {
  // A handle of its own: a list window that shows the cache keeps its position.
  auto t = openWorkTable(table, DbfMode::Shared, "buscad");
  if (!t->seek(key)) return " ";
  return t->str(column);
}

bool F_BUSCACTA(DbfTable& table, const std::string& tag, const std::string& key) {
  const std::string oldOrder = table.order();
  const long oldRec = table.recno();
  const bool wasEof = table.eof();
  table.setOrder(tag);
  const bool found = table.seek(key);
  table.setOrder(oldOrder);
  if (wasEof) {
    table.goBottom();
    table.skip(1);
  } else {
    table.goTo(oldRec);
  }
  if (found) {
    ui().alert("Cuenta Repetida", "Atencion");
    return false;
  }
  return true;
}

bool F_BUSCACTA(const std::string& alias, const std::string& tag, const std::string& key) {
  DbfTable* t = area(alias);
  return t ? F_BUSCACTA(*t, tag, key) : true;
}

std::vector<std::string> LLENATO() {
  std::vector<std::string> list = {std::string(6, ' ') + "Sin Datos"};
  auto t = openWorkTable("vkt_to", DbfMode::Shared, "llenato");
  for (t->goTop(); !t->eof(); t->skip(1)) list.push_back(t->raw("tov") + " " + t->str("origen"));
  return list;
}

}  // namespace talmero
