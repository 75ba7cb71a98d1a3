#include "session/listtable.h"

#include "platform/dbf.h"
#include "platform/text.h"
#include "session/caches.h"
#include "session/session.h"
#include "session/workareas.h"

namespace talmero {

DbfTable& buildReportTable(const std::string& name, const std::string& alias,
                           const std::function<void(DbfTable&)>& builder) {
  CERRAR(alias);
  DbfTable& work = useWorkTable(name, DbfMode::Exclusive, alias);
  work.zap();
  if (builder) builder(work);
  CERRAR(alias);
  DbfTable& shown = useWorkTable(name, DbfMode::Shared, alias);
  shown.goTop();
  return shown;
}

std::string reportTitle(const std::string& report, int moneda, int periodo) {
  return report + " " + (moneda == 1 ? trim(S().CMONEDAD) : std::string("DOLARES")) +
         (periodo == 1 ? " DEL MES DE " : " AL MES DE ") + S().MES;
}

}  // namespace talmero
