#include "session/listwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QScrollBar>
#include <algorithm>
#include <QDateTime>
#include <QDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dbf.h"
#include "platform/picture.h"
#include "platform/prompts.h"
#include "platform/qt_prompts.h"
#include "platform/report_render.h"
#include "platform/report_template.h"
#include "platform/style.h"
#include "platform/text.h"
#include "session/column_widths.h"
#include "session/dbfmodel.h"
#include "session/session.h"
#include "session/workareas.h"

namespace talmero::app {

namespace {


// The value of one column on the table's current record, as the browse shows it.
std::string cellText(const DbfTable& t, const ListColumn& c) {
  if (c.value) return c.picture.empty() ? c.value(t) : ss(formatPicture(c.picture, c.value(t)));
  int i = t.fieldIndex(c.field);
  if (i < 0) return "";
  const DbfField& f = t.fields()[i];
  switch (f.type) {
    case 'D': return t.date(c.field).toString();
    case 'N': {
      std::string raw = trim(t.raw(c.field));
      if (c.picture.empty()) return raw;
      return ss(formatPicture(c.picture, raw));
    }
    case 'L': return t.logical(c.field) ? "T" : "F";
    default: return t.str(c.field);
  }
}

}  // namespace

QString formatPicture(const std::string& picture, const std::string& value) {
  Picture pic = parsePicture(picture);
  std::string v = trim(value);
  if (!pic.numeric) return qs(value);
  if (v.empty()) return qs(formatFixed(0, 0, pic));
  // A decimal text as a fixed-point number; anything else is shown as it is.
  size_t i = (v[0] == '-' || v[0] == '+') ? 1 : 0;
  bool neg = v[0] == '-';
  int64_t fixed = 0;
  int scale = -1;
  bool digits = false;
  for (; i < v.size(); ++i) {
    char ch = v[i];
    if (ch == ',' && scale < 0) continue;
    if (ch == '.' && scale < 0) {
      scale = 0;
      continue;
    }
    if (ch < '0' || ch > '9' || (scale >= 0 && scale >= 15)) return qs(value);
    fixed = fixed * 10 + (ch - '0');
    digits = true;
    if (scale >= 0) ++scale;
  }
  if (!digits) return qs(value);
  return qs(formatFixed(neg ? -fixed : fixed, std::max(scale, 0), pic));
}

// --- model and footer ---

class ListModel : public DbfTableModel {
 public:
  using DbfTableModel::DbfTableModel;
};

// Footer row painted under the browse's columns.
class FooterBar : public QWidget {
 public:
  FooterBar(QTableView* view, QWidget* parent) : QWidget(parent), view_(view) {
    setObjectName("footer");
    setFixedHeight(fontMetrics().height() + 8);
    connect(view->horizontalHeader(), &QHeaderView::sectionResized, this, [this] { update(); });
    connect(view->horizontalHeader(), &QHeaderView::geometriesChanged, this, [this] { update(); });
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { update(); });
  }
  QStringList texts;
  std::vector<bool> right;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    QHeaderView* h = view_->horizontalHeader();
    int x0 = view_->viewport()->x() + view_->x() - x();
    for (int i = 0; i < texts.size() && i < h->count(); ++i) {
      if (texts[i].isEmpty() || h->isSectionHidden(i)) continue;
      QRect r(x0 + h->sectionViewportPosition(i) + 3, 0, h->sectionSize(i) - 6, height());
      p.drawText(r, Qt::AlignVCenter | (right[i] ? Qt::AlignRight : Qt::AlignLeft), texts[i]);
    }
  }

 private:
  QTableView* view_;
};

// --- the window ---

ListWindow* ListWindow::open(ListWindowConfig config) {
  auto* w = new ListWindow(std::move(config));
  w->setAttribute(Qt::WA_DeleteOnClose);
  w->resize(w->openingSize());  // kept when the desktop does not maximise, and on restoring
  w->showMaximized();
  w->view_->setFocus();
  return w;
}

ListWindow::ListWindow(ListWindowConfig config) : QMainWindow(nullptr), cfg_(std::move(config)) {
  // Caption with minimise and maximise boxes but no close box: Salir closes the window.
  Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinMaxButtonsHint;
  if (cfg_.closeBox) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  setWindowFlags(flags);
  setWindowTitle(cfg_.title);
  setObjectName(cfg_.objectName.isEmpty() ? QStringLiteral("listWindow") : cfg_.objectName);
  QFont listFont("Segoe UI Light");
  listFont.setPixelSize(14);

  std::vector<ModelColumn> cols;
  for (const ListColumn& c : cfg_.columns) {
    ListColumn col = c;
    cols.push_back({c.caption, [col](const DbfTable& t) { return qs(cellText(t, col)); }, c.right, c.width});
  }
  model_ = new ListModel([this] { return table(); }, std::move(cols), this);
  shownOpening_ = areaOpenings(cfg_.alias);

  auto* central = new QWidget(this);
  auto* lay = new QVBoxLayout(central);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  view_ = new QTableView(central);
  view_->setObjectName("browse");
  view_->setFont(listFont);
  view_->setModel(model_);
  view_->setTabKeyNavigation(false);  // Tab leaves the browse for the bar
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(listFont).height() + 4);
  view_->setShowGrid(true);
  view_->setStyleSheet("QTableView { background: rgb(241,244,245); color: black; gridline-color: rgb(128,128,128); }");
  fitColumns();
  view_->installEventFilter(this);
  connect(view_, &QTableView::doubleClicked, this, [this](const QModelIndex&) {
    syncTableToBrowse();
    if (cfg_.variant == ListVariant::Master && cfg_.edit && cfg_.installMasterKeys) cfg_.edit(*this, false);
    else if (cfg_.enterAction) cfg_.enterAction(*this);
  });
  connect(view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex&, const QModelIndex&) { syncTableToBrowse(); });
  lay->addWidget(view_);
  auto* footer = new FooterBar(view_, central);
  lay->addWidget(footer);
  footer_ = footer;
  setCentralWidget(central);

  buildBar();
  statusText_ = new QLabel(!cfg_.message.isEmpty() ? cfg_.message : cfg_.title);
  statusText_->setObjectName("message");
  statusText_->setAlignment(Qt::AlignCenter);
  statusBar()->addWidget(statusText_, 1);
  statusBar()->setSizeGripEnabled(false);

  updateFooters();
  // The browse starts on the table's current record (the first one).
  syncBrowseToTable();
}

DbfTable* ListWindow::table() const { return area(cfg_.alias); }

// Column widths by the browses' rule (session/column_widths.h). A column without a width gets
// one from its picture, field and heading, and grows to its first rows up to its field's width
// in capitals; a column with a width grows to what it shows (a field's column no wider than
// its field in capitals).
bool ListWindow::fitColumns() {
  const QFontMetrics fm(view_->font());
  DbfTable* t = table();
  const ColumnNeeds needs = measureColumns(*view_, *model_, t && !t->eof() ? model_->rowOf(t->recno()) : -1);
  const int widest = widestColumn(*view_);
  const size_t n = cfg_.columns.size();
  std::vector<int> width(n, 0);
  for (size_t i = 0; i < n; ++i) {
    const ListColumn& c = cfg_.columns[i];
    const int shown = needs.shown[i];
    int chars = static_cast<int>(std::max(c.picture.size(), static_cast<size_t>(c.caption.size())));
    const int fi = t ? t->fieldIndex(c.field) : -1;
    if (fi >= 0) {
      const DbfField& f = t->fields()[fi];
      chars = std::max(chars, f.type == 'D' ? 10 : std::min(f.len, 60));
    }
    // Capitals run wider than the average character: the widest a field's text can be.
    const int widestText = fm.horizontalAdvance(QString(std::min(chars, 60), QLatin1Char('N'))) + 8;
    if (c.width > 0) {
      // A hidden column keeps its width: it shows nothing.
      const int need = view_->isColumnHidden(static_cast<int>(i)) ? 0 : fi >= 0 ? std::min(shown, widestText) : shown;
      width[i] = ruleWidth(c.width, needs.heading[i], need, widest);
      continue;
    }
    int w = fm.averageCharWidth() * (chars + 2);
    // Digits run wider than the average character: a date is measured as it is shown.
    if (fi >= 0 && t->fields()[fi].type == 'D')
      w = std::max(w, fm.horizontalAdvance(QStringLiteral("00/00/0000")) + fm.averageCharWidth() * 2 + 8);
    width[i] = ruleWidth(std::max(w, std::min(shown, widestText)), needs.heading[i], 0, widest);
  }
  return growColumns(*view_, width, fitted_);
}

QSize ListWindow::openingSize() const {
  const int width = std::max(columnsWidth(*view_), findChild<QToolBar*>("bar")->sizeHint().width());
  return {std::min(width, screenRoom(*this).width()), openingHeight(*this)};
}

QToolButton* ListWindow::addBarButton(const QString& name, const QString& icon, const QString& caption,
                                      const QString& tip, std::function<void()> action) {
  auto* b = new QToolButton(this);
  b->setObjectName(name);
  b->setText(caption);
  b->setToolTip(tip);
  b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
  b->setFixedSize(56, 64);
  b->setIconSize(QSize(32, 32));
  QStyle::StandardPixmap sp = QStyle::SP_FileIcon;
  if (icon == "REPORT") sp = QStyle::SP_FileDialogDetailedView;
  else if (icon == "EXCEL") sp = QStyle::SP_DialogSaveButton;
  else if (icon == "DLG") sp = QStyle::SP_FileDialogNewFolder;
  else if (icon == "EDIT") sp = QStyle::SP_FileDialogContentsView;
  else if (icon == "DEL") sp = QStyle::SP_TrashIcon;
  else if (icon == "SEARCH") sp = QStyle::SP_FileDialogListView;
  else if (icon == "CLOSE") sp = QStyle::SP_DialogCloseButton;
  b->setIcon(style()->standardIcon(sp));
  // Reached by Tab like any button; Enter or Space presses it.
  b->setFocusPolicy(Qt::TabFocus);
  b->installEventFilter(this);
  connect(b, &QToolButton::clicked, this, [action] { action(); });
  findChild<QToolBar*>("bar")->addWidget(b);
  return b;
}

void ListWindow::buildBar() {
  auto* bar = new QToolBar(this);
  bar->setObjectName("bar");
  bar->setMovable(false);
  bar->setFloatable(false);
  addToolBar(Qt::TopToolBarArea, bar);

  QToolButton* rep = addBarButton("Reporte", "REPORT", "Reporte", "Imprimir Reporte", {});
  auto* menu = new QMenu(rep);
  menu->setObjectName("reportMenu");
  QAction* simple = menu->addAction("Reporte Simple");
  simple->setObjectName("simple");
  connect(simple, &QAction::triggered, this, [this] { simpleReport(); });
  QAction* printer = menu->addAction("Reporte ");
  printer->setObjectName("printer");
  connect(printer, &QAction::triggered, this, [this] { runPrinter(); });
  disconnect(rep, &QToolButton::clicked, nullptr, nullptr);
  connect(rep, &QToolButton::clicked, this, [rep, menu] { menu->popup(rep->mapToGlobal(QPoint(0, rep->height()))); });
  rep->setStatusTip("Imprime el contenido de la pantalla");

  addBarButton("Excel", "EXCEL", "Excel", "Exporta a Excel", [this] { exportExcel(); });
  if (cfg_.variant == ListVariant::Master) {
    if (cfg_.edit) {
      addBarButton("Agregar", "DLG", "Agregar", "Agregar Registro", [this] {
        syncTableToBrowse();
        cfg_.edit(*this, true);
      });
      addBarButton("Modificar", "EDIT", "Modifcar", "Modificar Registro", [this] {
        syncTableToBrowse();
        cfg_.edit(*this, false);
      });
    }
    if (cfg_.remove)
      addBarButton("Borrar", "DEL", "Borrar", "Borrar Registro", [this] {
        syncTableToBrowse();
        cfg_.remove(*this);
      });
    if (cfg_.search || cfg_.searchButton)
      addBarButton("Buscar", "SEARCH", "Buscar", "Buscar Registro", [this] {
        syncTableToBrowse();
        if (cfg_.search) cfg_.search(*this);
        else searchSoft();
      });
  }
  addBarButton("Salir", "CLOSE", "Salir", "Salir", [this] { closeList(); });
}

void ListWindow::updateFooters() {
  auto* f = static_cast<FooterBar*>(footer_);
  f->texts.clear();
  f->right.clear();
  for (const ListColumn& c : cfg_.columns) {
    QString text;
    for (const ListFooter& ft : cfg_.footers) {
      if (ft.column != c.caption) continue;
      if (ft.amount) {
        DbfTable* t = table();
        int fi = t ? t->fieldIndex(c.field) : -1;
        bool numericColumn = !c.picture.empty() && (c.value || (fi >= 0 && t->fields()[fi].type == 'N'));
        text = numericColumn ? formatPicture(c.picture, ft.amount->toString()) : qs(ft.amount->toString());
      } else {
        text = ft.text;
      }
    }
    f->texts << text;
    f->right.push_back(c.right);
  }
  f->update();
}

void ListWindow::setFooters(std::vector<ListFooter> footers) {
  cfg_.footers = std::move(footers);
  updateFooters();
}

void ListWindow::refresh() {
  shownOpening_ = areaOpenings(cfg_.alias);
  model_->reload();
  // Columns grown for new rows widen a window narrower than the screen (a desktop without a
  // window manager leaves a "maximised" window at its opening size).
  if (fitColumns()) {
    const QSize wanted = openingSize();
    if (wanted.width() > width()) resize(wanted.width(), height());
  }
  updateFooters();
  syncBrowseToTable();
  view_->setFocus();
}

void ListWindow::syncTableToBrowse() {
  QModelIndex cur = view_->currentIndex();
  model_->position(cur.isValid() ? cur.row() : -1);
}

void ListWindow::syncBrowseToTable() {
  DbfTable* t = table();
  int row = !t || t->eof() ? -1 : model_->rowOf(t->recno());
  QSignalBlocker block(view_->selectionModel());
  if (row < 0) {
    view_->selectionModel()->clearSelection();
    view_->setCurrentIndex(QModelIndex());
  } else {
    QModelIndex i = model_->index(row, 0);
    view_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view_->scrollTo(i);
  }
  view_->viewport()->update();
}

void ListWindow::moveUp() {
  QModelIndex cur = view_->currentIndex();
  int row = model_->rowCount() - 1;
  if (cur.isValid()) row = cur.row() > 0 ? cur.row() - 1 : (cur.row() + 1 < model_->rowCount() ? cur.row() + 1 : -1);
  model_->position(row);
}

void ListWindow::searchSoft() {
  S().softSeek = true;
  auto v = ui().getValue(ss(cfg_.searchLabel), "Buscar por", "");
  if (!v) return;
  seekValue(leftChars(*v, static_cast<size_t>(std::max(1, cfg_.searchWidth))));
}

void ListWindow::seekValue(const std::string& value) {
  DbfTable* t = table();
  if (!t) return;
  t->seek(value, S().softSeek ? SeekMode::Soft : SeekMode::Prefix);
  syncBrowseToTable();
  view_->setFocus();
}

int ListWindow::rowCount() const { return model_->rowCount(); }

QStringList ListWindow::footerTexts() const { return static_cast<FooterBar*>(footer_)->texts; }

QStringList ListWindow::headers() const {
  QStringList h;
  for (int i = 0; i < model_->columnCount(); ++i)
    if (!view_->isColumnHidden(i)) h << cfg_.columns[i].caption;
  return h;
}

std::vector<QStringList> ListWindow::displayRows() const {
  std::vector<QStringList> rows;
  rows.reserve(model_->rowCount());
  for (int r = 0; r < model_->rowCount(); ++r) {
    QStringList all = model_->rowTexts(r), shown;
    for (int i = 0; i < all.size(); ++i)
      if (!view_->isColumnHidden(i)) shown << all[i];
    rows.push_back(shown);
  }
  return rows;
}

// "Reporte Simple" as a report of the renderer: the title on every page, the visible columns
// with their displayed texts, and the page number at the foot.
static void simpleReportOf(const ListWindow& w, const QString& title, ReportTemplate& tpl, ReportData& data) {
  tpl = ReportTemplate();
  tpl.headers.push_back({"", title.toStdString(), "", true, 1.3, true});
  tpl.footerText = "Page : {page}";
  QStringList head = w.headers();
  std::vector<QStringList> rows = w.displayRows();
  std::vector<bool> right;
  for (size_t i = 0; i < w.config().columns.size(); ++i)
    if (!w.browse()->isColumnHidden(static_cast<int>(i))) right.push_back(w.config().columns[i].right);
  int total = 0;
  for (int k = 0; k < head.size(); ++k) {
    int chars = static_cast<int>(head[k].size());
    for (const QStringList& r : rows) chars = std::max(chars, static_cast<int>(r.value(k).size()));
    chars = std::min(chars, 60) + 2;  // room for wide letters
    total += chars + 1;
    std::string field = "c" + std::to_string(k);
    data.fieldNames.push_back(field);
    tpl.columns.push_back({field, "", head[k].toStdString(), chars, right[k] ? Align::Right : Align::Left, "", false});
  }
  tpl.landscape = total > 130;
  for (const QStringList& r : rows) {
    std::vector<ReportData::Cell> cells;
    for (int k = 0; k < head.size(); ++k) cells.push_back({r.value(k).toStdString(), false, 0, 0});
    data.rows.push_back(std::move(cells));
  }
}

void ListWindow::printSimple(QPrinter* printer) {
  ReportTemplate tpl;
  ReportData data;
  simpleReportOf(*this, cfg_.simpleTitle.isEmpty() ? cfg_.title : cfg_.simpleTitle, tpl, data);
  setupPage(tpl, *printer);
  renderReport(tpl, data, *printer);
}

void ListWindow::simpleReport() {
  if (model_->rowCount() == 0) return;
  QString title = cfg_.simpleTitle.isEmpty() ? cfg_.title : cfg_.simpleTitle;
  ReportTemplate tpl;
  ReportData data;
  simpleReportOf(*this, title, tpl, data);
  showReportPreview(tpl, data, title, this);
}

void ListWindow::runPrinter() {
  DbfTable* t = table();
  if (!cfg_.printer || !t) return;
  syncTableToBrowse();
  long keep = t->eof() ? -1 : t->recno();
  t->goTop();
  cfg_.printer(*this);
  // The report runner leaves another area selected.
  SELECT(cfg_.alias);
  t = table();
  if (!t) return;
  if (keep < 0 || !t->goTo(keep)) {
    t->goBottom();
    t->skip(1);
  }
  syncBrowseToTable();
  view_->setFocus();
}

void ListWindow::leave() {
  if (closing_) return;
  if (cfg_.closeTableOnExit) CERRAR(cfg_.alias);
  if (cfg_.onClose) cfg_.onClose();
  closing_ = true;
}

void ListWindow::closeList() {
  if (closing_) return;
  leave();
  close();
}

void ListWindow::closeEvent(QCloseEvent* e) {
  // Closing the window otherwise (Alt+F4, the desktop) does what Salir does.
  if (!QApplication::closingDown()) leave();
  QMainWindow::closeEvent(e);
}

void ListWindow::keyPressEvent(QKeyEvent* e) {
  if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
    closeList();
    return;
  }
  QMainWindow::keyPressEvent(e);
}

bool ListWindow::event(QEvent* e) {
  // A report opened again rebuilds its table under the same alias: show the new rows.
  if (e->type() == QEvent::WindowActivate && model_ &&
      (model_->readFrom() != table() || shownOpening_ != areaOpenings(cfg_.alias)))
    refresh();
  return QMainWindow::event(e);
}

bool ListWindow::eventFilter(QObject* o, QEvent* e) {
  if (auto* b = qobject_cast<QToolButton*>(o); b && e->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(e)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
      b->click();
      return true;
    }
  }
  if (o == view_ && e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    bool master = cfg_.variant == ListVariant::Master && cfg_.installMasterKeys;
    bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
    if (master && enter && cfg_.edit) {
      syncTableToBrowse();
      cfg_.edit(*this, false);
      return true;
    }
    if (master && k->key() == Qt::Key_Insert && cfg_.edit) {
      syncTableToBrowse();
      cfg_.edit(*this, true);
      return true;
    }
    if (master && k->key() == Qt::Key_Delete && cfg_.remove) {
      syncTableToBrowse();
      cfg_.remove(*this);
      return true;
    }
    if (!master && enter && cfg_.enterAction) {
      syncTableToBrowse();
      cfg_.enterAction(*this);
      return true;
    }
  }
  return QMainWindow::eventFilter(o, e);
}

}  // namespace talmero::app
