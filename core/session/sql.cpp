#include "session/sql.h"

#include <cctype>
#include <stdexcept>

#include "platform/prompts.h"
#include "platform/text.h"
#include "session/session.h"

namespace talmero {

const char* const kNoCompanyOpen = "No hay una empresa abierta.";

namespace {

Database& company() {
  if (!S().OCON) throw DbError(kNoCompanyOpen);
  return *S().OCON;
}

// A bound value as it reads in a statement shown to the person.
std::string literal(const SqlValue& v) {
  return std::visit(
      [](const auto& x) -> std::string {
        using T = std::decay_t<decltype(x)>;
        auto quoted = [](std::string_view s) {
          std::string out = "'";
          for (char c : trimRight(s)) out += c == '\'' ? std::string("''") : std::string(1, c);
          return out + "'";
        };
        if constexpr (std::is_same_v<T, SqlNull>) return "NULL";
        else if constexpr (std::is_same_v<T, bool>) return x ? "1" : "0";
        else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, int64_t>) return std::to_string(x);
        else if constexpr (std::is_same_v<T, std::string>) return quoted(x);
        else if constexpr (std::is_same_v<T, const char*>) return quoted(x ? x : "");
        else if constexpr (std::is_same_v<T, Money>) return std::to_string(x.cents());
        else if constexpr (std::is_same_v<T, Rate>) return std::to_string(x.units());
        else return quoted(x.toIso());
      },
      v);
}

// The statement with its values in place of the "?" marks outside quoted texts.
std::string shownStatement(std::string_view sql, const SqlParams& params) {
  std::string out;
  size_t next = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
    } else if (c == '?' && next < params.size()) {
      out += literal(params[next++]);
      continue;
    }
    out += c;
  }
  return out;
}

void run(Database& db, std::shared_ptr<Recordset>& slot, std::string_view sql, const SqlParams& params) {
  if (isQuery(sql))
    slot = db.query(sql, params);
  else
    db.execute(sql, params);
}

// Holds a dialog still for the length of a lookup.
class Hold {
 public:
  explicit Hold(const DialogHold& h) : h_(h) {
    if (h_) h_(true);
  }
  ~Hold() {
    if (h_) h_(false);
  }

 private:
  const DialogHold& h_;
};

bool firstBeginsWith(const Recordset& rs, std::string_view value) {
  return !rs.eof() && equalsPrefix(trim(rs.value(0).value_or("")), trim(value));
}

}  // namespace

bool isQuery(std::string_view sql) {
  if (sql.size() < 6) return false;
  static constexpr std::string_view kSelect = "SELECT";
  for (size_t i = 0; i < 6; ++i)
    if (std::toupper(static_cast<unsigned char>(sql[i])) != kSelect[i]) return false;
  return true;
}

bool CSQL(std::string_view sql, const SqlParams& params) {
  if (!S().OCON) {
    ui().info(kNoCompanyOpen);
    return false;
  }
  try {
    run(company(), S().ODBF, sql, params);
    return true;
  } catch (const std::exception& e) {
    ui().info(e.what());
    ui().alert(shownStatement(sql, params));
    return false;
  }
}

void CSQL3(std::string_view sql, const SqlParams& params) { run(company(), S().ODBF3, sql, params); }

void CSQL2(std::string_view sql, const SqlParams& params) {
  if (!S().OCON2) throw DbError("No hay una segunda base de datos abierta.");
  run(*S().OCON2, S().ODBF2, sql, params);
}

Date FECHASQL(const Date& d) { return d.isEmpty() ? Date::sqlEmpty() : d; }

Date FECHASQL2(const Date& d) { return FECHASQL(d); }

void closeCompanyDatabase() {
  S().ODBF.reset();
  S().ODBF3.reset();
  S().ODBF4.reset();
  S().OCON.reset();
}

void closeImportDatabase() {
  S().ODBF2.reset();
  S().OCON2.reset();
}

void endOpenReads() {
  if (S().OCON) S().OCON->endOpenReads();
  if (S().OCON2) S().OCON2->endOpenReads();
}

std::string checkedIdentifier(std::string_view name) {
  bool ok = !name.empty() && !std::isdigit(static_cast<unsigned char>(name[0]));
  for (char c : name) ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_');
  if (!ok) throw std::invalid_argument("nombre de tabla o columna no válido: " + std::string(name));
  return std::string(name);
}

bool F_BUSCA(std::string_view table, std::string_view column, std::string_view value, const DialogHold& dialog) {
  const std::string t = checkedIdentifier(table), c = checkedIdentifier(column);
  Hold hold(dialog);
  S().ODBF4 = company().query("SELECT " + c + " FROM " + t + " WHERE " + c + " = ?", {std::string(value)});
  return firstBeginsWith(*S().ODBF4, value);
}

bool F_BUSCA4(std::string_view table, std::string_view c1, std::string_view c2, std::string_view c3,
              std::string_view c4, std::string_view v1, std::string_view v2, std::string_view v3,
              std::string_view v4) {
  const std::string t = checkedIdentifier(table), k1 = checkedIdentifier(c1);
  const std::string sql = "SELECT " + k1 + " FROM " + t + " WHERE " + k1 + " = ? AND " + checkedIdentifier(c2) +
                          " = ? AND " + checkedIdentifier(c3) + " = ? AND " + checkedIdentifier(c4) +
                          " = ? AND RTRIM(tl) <> ''";
  if (!CSQL(sql, {std::string(v1), std::string(v2), std::string(v3), std::string(v4)})) return false;
  return firstBeginsWith(*S().ODBF, v1);
}

std::optional<std::string> F_BUSCADX(std::string_view table, std::string_view keyColumn, std::string_view key,
                                     std::string_view column) {
  const std::string sql = "SELECT " + checkedIdentifier(column) + " FROM " + checkedIdentifier(table) + " WHERE " +
                          checkedIdentifier(keyColumn) + " = ?";
  CSQL3(sql, {std::string(key)});
  if (S().ODBF3->eof()) return std::string();
  return S().ODBF3->value(0);
}

}  // namespace talmero
