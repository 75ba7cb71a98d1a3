// Builds the empty company template from the schema file: mktemplate schema.sql talmero.mdb
#include <SQLiteCpp/SQLiteCpp.h>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "uso: mktemplate schema.sql talmero.mdb\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "no se puede leer " << argv[1] << "\n";
    return 1;
  }
  std::stringstream sql;
  sql << in.rdbuf();
  std::string tmp = std::string(argv[2]) + ".tmp";
  std::filesystem::remove(tmp);
  try {
    SQLite::Database db(tmp, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
    db.exec(sql.str());
  } catch (const std::exception& e) {
    std::cerr << "error en el esquema: " << e.what() << "\n";
    return 1;
  }
  std::filesystem::rename(tmp, argv[2]);
  return 0;
}
