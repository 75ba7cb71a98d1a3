#include "maintenance/exclusive.h"

#include "platform/db.h"
#include "platform/paths.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/sql.h"

namespace talmero {

std::filesystem::path companyFile() { return mapPath(S().W_RUTAACC); }

bool companyIsOpen() {
  if (!trim(S().W_RUTAACC).empty()) return true;
  ui().stop("No hay una empresa abierta.");
  return false;
}

std::unique_ptr<UseLock> takeExclusiveUse() {
  closeCompanyDatabase();
  return UseLock::acquire(companyFile(), UseLock::Kind::Exclusive);
}

bool reconnectCompany() {
  try {
    S().OCON = std::make_shared<Database>(companyFile());
    return true;
  } catch (const std::exception&) {
    S().OCON.reset();
    ui().info("No se puede habrir la base de datos");
    return false;
  }
}

}  // namespace talmero
