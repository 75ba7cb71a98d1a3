#pragma once
// A small chart-of-accounts cache in the work folder for picker tests.
#include <filesystem>
#include <vector>

#include "platform/dbf.h"
#include "session/caches.h"
#include "session/workfolder.h"

namespace talmero::test {

struct PlanRow {
  const char *cuenta, *nombre, *bd, *cta, *sd;
};

// Creates the work folder and its vkt_plan cache holding these accounts.
inline void makePlanCache(const std::vector<PlanRow>& rows) {
  std::filesystem::create_directories(workFile("vkt_plan.dbf").parent_path());
  createWorkTable("vkt_plan");
  auto t = openWorkTable("vkt_plan", DbfMode::Exclusive);
  for (const PlanRow& a : rows) {
    t->appendFast();
    t->set("cuenta", a.cuenta);
    t->set("nombre", a.nombre);
    t->set("rnf", "A");
    t->set("bd", a.bd);
    t->set("cta", a.cta);
    t->set("sd", a.sd);
  }
  t->close();
}

// The accounts most picker tests use.
inline const std::vector<PlanRow>& samplePlan() {
  static const std::vector<PlanRow> rows = {{"10", "CAJA Y BANCOS", "2", " ", " "},
                                            {"101", "CAJA", "3", " ", "S"},
                                            {"104", "BANCO DE CREDITO", "3", "B", "D"},
                                            {"1041", "BANCO NACION", "3", "B", " "},
                                            {"12", "CLIENTES", "2", " ", " "},
                                            {"121", "FACTURAS POR COBRAR", "3", "S", "D"},
                                            {"40", "TRIBUTOS", "2", " ", " "},
                                            {"401", "IGV", "3", " ", " "},
                                            {"4011", "IGV CUENTA PROPIA", "3", " ", " "}};
  return rows;
}

}  // namespace talmero::test
