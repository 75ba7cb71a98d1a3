#pragma once
// The list window: a maximised window with a button bar across its top, one browse over an
// open DBF work area and a message bar along its bottom. Two variants:
//   report  - Reporte, Excel, Salir;
//   master  - Reporte, Excel, then Agregar, Modificar, Borrar, Buscar (those configured), Salir;
//             Enter/double click edit, Insert adds, Delete deletes.
// A module configures one with ListWindowConfig and opens it with ListWindow::open; the
// window is modeless and lives until Salir. A report window, for example:
//   buildReportTable("tmpbc", "TMPBC", [&](DbfTable& t) { CALBC(t, ...); });  // session/listtable.h
//   ListWindowConfig c;
//   c.title = QString::fromStdString(reportTitle("BALANCE DE COMPROBACION", moneda, periodo));
//   c.alias = "TMPBC";
//   c.columns = {{"Cuenta", "cuenta"}, {"Debe", "debe", {}, "9999,999,999.99", true}};
//   c.footers = {{"Debe", S().W_TD, {}}};
//   c.printer = [=](ListWindow&) { REPORTE("icbc", workFile("tmpbc.dbf"), " ", " ", moneda == 1 ? ... : "Dolares"); };
//   ListWindow::open(c);
#include <QMainWindow>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/money.h"

class QTableView;
class QLabel;
class QPrinter;
class QToolButton;

namespace talmero {
class DbfTable;
}

namespace talmero::app {

class ListWindow;
class ListModel;

// One browse column: header, value (a field, or an expression over the current record),
// display picture ("9999,999,999.99", "@Z 999,999,999.99", "99.999" ...; numbers only),
// right alignment (amount columns), width in pixels (0: from the picture or header).
struct ListColumn {
  QString caption;
  std::string field;
  std::function<std::string(const DbfTable&)> value{};  // overrides `field` when set
  std::string picture{};
  bool right = false;
  int width = 0;
};

// A footer of the column with that header text: an amount shown through the column's
// picture, or a text shown as it is.
struct ListFooter {
  QString column;
  std::optional<Money> amount;
  QString text;
};

enum class ListVariant { Report, Master };

struct ListWindowConfig {
  QString title;                        // caption (and the message bar of report windows)
  QString message;                      // message bar text when not the title (" Plan de Cuentas ")
  QString simpleTitle;                  // title of "Reporte Simple" (the window title when empty)
  std::string alias;                    // the data area: a table open under this alias
                                        // (workareas USE), in its order
  std::vector<ListColumn> columns;
  std::vector<ListFooter> footers;
  ListVariant variant = ListVariant::Report;
  // "Reporte ": the module's printer (REPORTE with its template). The window remembers the
  // current record, goes to the first one, calls it, and returns to the remembered record.
  std::function<void(ListWindow&)> printer;
  // Master record functions; a missing one leaves its button (and key) out.
  std::function<void(ListWindow&, bool adding)> edit;   // Agregar / Modificar, Enter, Insert
  std::function<void(ListWindow&)> remove;              // Borrar, Delete
  std::function<void(ListWindow&)> search;              // Buscar (default: searchSoft below)
  bool searchButton = false;                            // Buscar with the default search
  QString searchLabel;                                  // "Cuenta", "Código", "Fecha" ...
  int searchWidth = 10;                                 // width of the key input
  // Enter / double click of a report window (drill-down ...); none when empty.
  std::function<void(ListWindow&)> enterAction;
  bool installMasterKeys = true;        // Enter, Insert, Delete in master windows
  bool closeTableOnExit = true;         // Salir closes the table (CERRAR)
  bool closeBox = false;  // a close box in the caption (the company list)
  std::function<void()> onClose;        // after Salir (other tables to close ...)
  QString objectName;                   // objectName of the window (tests find it)
};

class ListWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Creates the window, shows it maximised and returns it (it deletes itself on Salir).
  static ListWindow* open(ListWindowConfig config);

  // The data area (nullptr once its alias is closed).
  DbfTable* table() const;
  const ListWindowConfig& config() const { return cfg_; }
  QTableView* browse() const { return view_; }

  // Re-reads the table and shows its current record; takes the focus.
  void refresh();
  // Replaces the footers (totals changed by a record function).
  void setFooters(std::vector<ListFooter> footers);
  // Makes the browse's highlighted row the table's current record (eof when none).
  void syncTableToBrowse();
  // Highlights the table's current record (nothing at eof).
  void syncBrowseToTable();
  // Moves the highlight up one row (after a deletion).
  void moveUp();

  // The default search: soft seek on; prompt "Buscar por" with the search label; on
  // confirmation seeks the value (the first key equal or greater, else the end).
  void searchSoft();
  // Seeks a value in the current order with soft seek and shows the result.
  void seekValue(const std::string& value);

  // "Reporte Simple": paged table of the visible columns in a modal preview.
  void simpleReport();
  // Paints the simple report onto a printer (PDF in tests).
  void printSimple(QPrinter* printer);
  // "Reporte ": remember the record, first record, printer, back to the record.
  void runPrinter();
  // Excel: writes the visible columns to an .xlsx in the documents folder and opens it.
  // Answers the file written (empty when the browse is empty or writing failed).
  QString exportExcel();
  // Writes the .xlsx to a given file; false (with `error`) when it could not.
  bool writeExcel(const QString& file, std::string* error = nullptr);
  // Salir.
  void closeList();

  // Visible headers and the displayed texts of every row (for printing and export).
  QStringList headers() const;
  std::vector<QStringList> displayRows() const;
  int rowCount() const;
  // The footer texts under each column ("" where none).
  QStringList footerTexts() const;
  // The size the window opens at when it is not maximised: wide enough for its visible
  // columns and bar, as high as the screen allows, within the screen.
  QSize openingSize() const;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  bool eventFilter(QObject* o, QEvent* e) override;
  bool event(QEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  explicit ListWindow(ListWindowConfig config);
  void buildBar();
  QToolButton* addBarButton(const QString& objectName, const QString& icon, const QString& caption,
                            const QString& tip, std::function<void()> action);
  void updateFooters();
  // Salir's closing steps, once: closes the work table and runs onClose.
  void leave();
  // Widens the columns to their heading and first rows; true when a column already fitted grew.
  bool fitColumns();
  ListWindowConfig cfg_;
  ListModel* model_ = nullptr;
  uint64_t shownOpening_ = 0;  // areaOpenings of the alias when the rows were read
  QTableView* view_ = nullptr;
  QWidget* footer_ = nullptr;
  bool closing_ = false;
  QLabel* statusText_ = nullptr;
  std::vector<int> fitted_;  // the widths fitColumns set
};

// Formats a number with a display picture: "@Z" gives blanks for zero, "," groups thousands,
// the decimals follow the picture. Text values pass unchanged.
QString formatPicture(const std::string& picture, const std::string& value);

// --- master record and delete functions ---

// The fields of one record as texts (UTF-8, trimmed), by field name in lower case.
using Record = std::map<std::string, std::string>;

struct MasterSpec {
  int rightsPos = 0;                       // W_DATOS position (1-based) that must be "S"; 0 none
  std::string keyField;                    // key field of the cache
  std::string emptyKeyMessage;             // "Debe ingresar una Cuenta para que el registro se valide"
  // The record dialog: edits `rec` (blank fields when adding); answers true when accepted.
  std::function<bool(Record& rec, bool adding)> dialog;
  // Writes the company table: INSERT when adding, UPDATE by key otherwise (through CSQL).
  std::function<void(const Record& rec, bool adding)> writeDatabase;
  // Writes the cache record (locked, current) from `rec`; default: every field of `rec`
  // that the cache has.
  std::function<void(DbfTable& cache, const Record& rec)> writeCache;
};

struct DeleteSpec {
  int rightsPos = 0;
  std::string keyField, descField;  // no descField: the question ends with the key alone
  std::string question = "¿ Está seguro de querer borrar este código ?";
  // Refusal test: a text to show in a stop box (nothing is deleted), or empty to go on.
  std::function<std::string(const Record& rec)> refuse;
  std::string refuseTitle;                                 // title of its stop box ("" = "Stop")
  // DELETE by key (through CSQL); a refusal found inside the delete's transaction comes back
  // as a text for the stop box, and the row stays.
  std::function<std::string(const Record& rec)> deleteDatabase;
};

// Reads the current record of a table.
Record readRecord(const DbfTable& t);
// EDITxx: rights test, dialog, database and cache writes, message on an empty key.
void masterEdit(ListWindow& w, const MasterSpec& spec, bool adding);
// DELxx: rights test, question, refusal test, cache and database deletion.
void masterDelete(ListWindow& w, const DeleteSpec& spec);

}  // namespace talmero::app
