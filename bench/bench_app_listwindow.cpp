// A list window over a report work table of 100,000 rows: time until it is on screen, a
// page-down through the whole browse, a search, and the simple report's rows.
#include <QApplication>
#include <QKeyEvent>
#include <QTableView>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/dbf.h"
#include "platform/prompts.h"
#include "session/listwindow.h"
#include "session/session.h"
#include "session/workareas.h"

using namespace talmero;
using namespace talmero::app;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {
constexpr int kRows = 100000;
constexpr int kRuns = 5;

double ms(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  fs::path dir = fs::temp_directory_path() / ("talmero-bench-list-" + std::to_string(getpid()));
  fs::create_directories(dir);
  ScriptedPrompts prompts;
  setUi(&prompts);
  fs::path file = dir / "tmplda.dbf";
  DbfTable::create(file, {{"cuenta", 'C', 10, 0}, {"glosa", 'C', 60, 0}, {"debe", 'N', 17, 2},
                          {"haber", 'N', 17, 2}, {"fecha", 'D', 8, 0}});
  {
    auto t = DbfTable::open(file, DbfMode::Exclusive);
    for (int i = 0; i < kRows; ++i) {
      t->appendFast();
      t->set("cuenta", std::to_string(1000000 + (i * 7919) % kRows));
      t->set("glosa", "GLOSA DE LA LINEA " + std::to_string(i));
      t->set("debe", Money::fromCents(i * 101));
      t->set("fecha", Date(2026, 3, 1 + i % 28));
    }
    t->close();
  }
  ListWindowConfig c;
  c.title = "LIBRO DIARIO SOLES DEL MES DE MARZO";
  c.alias = "TMPLDA";
  c.columns = {{"Cuenta", "cuenta", {}, "", false, 0},
               {"Glosa", "glosa", {}, "", false, 0},
               {"Debe", "debe", {}, "9999,999,999.99", true, 0},
               {"Haber", "haber", {}, "@Z 9999,999,999.99", true, 0},
               {"Fecha", "fecha", {}, "", false, 0}};

  std::vector<double> open, pages, seek, rows;
  for (int run = 0; run < kRuns; ++run) {
    DbfTable& t = USE("TMPLDA", file);
    t.addOrder("k", "cuenta");
    t.setOrder("k");
    t.goTop();
    auto t0 = Clock::now();
    ListWindow* w = ListWindow::open(c);
    QApplication::processEvents();
    open.push_back(ms(t0));

    t0 = Clock::now();
    for (int i = 0; i < 200; ++i) {
      QKeyEvent e(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
      QApplication::sendEvent(w->browse(), &e);
      w->browse()->viewport()->repaint();
    }
    pages.push_back(ms(t0) / 200);

    t0 = Clock::now();
    w->seekValue("1050000");
    QApplication::processEvents();
    seek.push_back(ms(t0));

    t0 = Clock::now();
    auto all = w->displayRows();
    rows.push_back(ms(t0));
    w->closeList();
    QApplication::processEvents();
  }
  std::printf("list window over %d rows; medians of %d runs\n", kRows, kRuns);
  std::printf("  open and first paint          %8.1f ms\n", median(open));
  std::printf("  one page down with repaint    %8.2f ms\n", median(pages));
  std::printf("  search (soft seek) and show   %8.2f ms\n", median(seek));
  std::printf("  every row's texts (printing)  %8.1f ms\n", median(rows));
  closeAllTables();
  setUi(nullptr);
  fs::remove_all(dir);
  return 0;
}
