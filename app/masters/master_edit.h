#pragma once
// The record function of master windows around the save of one row.
#include <functional>

#include "masters/master_rows.h"
#include "session/listwindow.h"

namespace talmero::app {

// The record function: masterEdit, with the database written before the cache. The save
// answers what became of the row; the cache record then takes the row (written, or as stored
// after a refusal), goes (a row another station deleted, or a new one not stored), or stays as
// it was (a change the database refused), so that the cache never shows a row the company does
// not have.
void editMaster(ListWindow& w, bool adding, MasterSpec spec,
                std::function<RowChange(const Record& rec, bool adding)> writeDatabase,
                std::function<void(DbfTable& cache, const Record& rec)> writeCache);

}  // namespace talmero::app
