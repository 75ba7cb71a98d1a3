#include "session/companies.h"

#include "platform/prompts.h"
#include "platform/text.h"
#include "session/registry.h"
#include "session/workareas.h"

namespace talmero {

const char* const kBlankCompanyMessage = "Debe ingresar una Código para que el registro se valide";

namespace {

// Makes "emp" the current area (opening it when the run has none) for one write, and
// gives the previous area back afterwards.
class RegistryArea {
 public:
  RegistryArea() : previous_(currentAlias()) {
    if (!SELECT("emp")) openRegistry();
    t_ = currentArea();
    t_->refresh();
  }
  ~RegistryArea() {
    if (!previous_.empty()) SELECT(previous_);
  }
  DbfTable& table() { return *t_; }

 private:
  std::string previous_;
  DbfTable* t_ = nullptr;
};

}  // namespace

long addCompany(const std::string& des, const std::string& servidor, const std::string& datos) {
  if (trim(des).empty()) {
    ui().warning(kBlankCompanyMessage, "Alert");
    return 0;
  }
  RegistryArea emp;
  if (!ADD_REC()) return 0;
  DbfTable& t = emp.table();
  t.set("des", des);
  t.set("servidor", servidor);
  t.set("datos", datos);
  t.unlockRecord();
  return t.recno();
}

bool deleteCompany(long recno) {
  RegistryArea emp;
  DbfTable& t = emp.table();
  if (!t.goTo(recno) || t.deleted()) return false;
  if (!REC_LOCK()) return false;
  t.deleteRecord();
  t.unlockRecord();
  return true;
}

bool seekCompany(DbfTable& t, const std::string& input) {
  const std::string key = upperEs(trim(input));
  const size_t n = charCount(key);
  t.refresh();
  for (t.goTop(); !t.eof(); t.skip())
    if (leftChars(t.raw("des"), n) == key) return true;
  return false;
}

}  // namespace talmero
