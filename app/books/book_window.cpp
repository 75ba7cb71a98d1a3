/*
 * Gathers the steps that every book window shares. openBookWindow runs the caller's builder to get
 * the title. It then takes the footers, opens the table under the alias with USE and passes the
 * config to ListWindow::open. The footers are asked for only after the build, so totals that the
 * build leaves in the session are the ones they read. The column helpers make the ListColumn
 * values that the book windows list.
 */
#include "books/book_window.h"

#include "books/journal.h"
#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/text.h"
#include "session/session.h"
#include "session/workareas.h"

namespace talmero::app {

ListWindow* openBookWindow(const std::filesystem::path& table, ListWindowConfig config,
                           const std::function<std::string()>& build,
                           const std::function<std::vector<ListFooter>()>& footers) {
  // A DbfError from the builder, the footers or USE reaches the catch, so a half-filled config
  // never gets to ListWindow::open.
  try {
    config.title = QString::fromStdString(build());
    if (footers) config.footers = footers();
    USE(config.alias, table);
  } catch (const DbfError& e) {
    ui().stop(e.what());
    return nullptr;
  }
  // A window without its own object name takes its alias, e.g. "tmplh" for the fees register.
  if (config.objectName.isEmpty()) config.objectName = QString::fromStdString(config.alias);
  return ListWindow::open(std::move(config));
}

ListColumn textColumn(const QString& caption, const std::string& field, int width) {
  ListColumn c;
  c.caption = caption;
  c.field = field;
  c.width = width;
  return c;
}

ListColumn amountColumn(const QString& caption, const std::string& field, const std::string& picture) {
  ListColumn c = textColumn(caption, field);
  c.picture = picture;
  c.right = true;
  return c;
}

ListColumn vouColumn() {
  ListColumn c = textColumn("Vou", "VOU");
  c.value = [](const DbfTable& t) {
    const int64_t v = t.integer("VOU");
    // Voucher 42 shows as "   42", and 0 gives an empty cell.
    return v == 0 ? std::string() : padLeft(std::to_string(v), 5);
  };
  c.right = true;
  return c;
}

ListColumn dateColumn(const QString& caption, const std::string& field) {
  ListColumn c = textColumn(caption, field);
  c.value = [field](const DbfTable& t) { return t.date(field).toString(); };
  c.width = 95;
  return c;
}

std::string currencyTitle(int currency) {
  // kDollars gives the fixed "Dolares". Any other currency gives the trimmed CMONEDAD from the
  // session.
  return currency == kDollars ? "Dolares" : trim(S().CMONEDAD);
}

}  // namespace talmero::app
