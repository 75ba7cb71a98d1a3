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
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QStatusBar>
#include <QStyle>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/dbf.h"
#include "platform/prompts.h"
#include "platform/qt_prompts.h"
#include "platform/text.h"
#include "session/dbfmodel.h"
#include "session/session.h"
#include "session/workareas.h"

namespace talmero::app {

namespace {


// Groups the integer digits of a plain number text with commas.
std::string groupThousands(const std::string& digits) {
  std::string out;
  int n = static_cast<int>(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    int rest = n - 1 - i;
    if (rest > 0 && rest % 3 == 0) out += ',';
  }
  return out;
}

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
  std::string pic = picture;
  bool blankZero = false;
  if (pic.rfind("@Z", 0) == 0) {
    blankZero = true;
    pic = trim(pic.substr(2));
  }
  std::string v = trim(value);
  // Not a number: shown as it is.
  size_t k = (!v.empty() && (v[0] == '-' || v[0] == '+')) ? 1 : 0;
  if (v.empty()) v = "0";
  bool numeric = k < v.size();
  for (size_t i = k; i < v.size(); ++i)
    if (!(isdigit(static_cast<unsigned char>(v[i])) || v[i] == '.' || v[i] == ',')) numeric = false;
  if (!numeric) return qs(value);
  bool hasNine = pic.find('9') != std::string::npos;
  if (!hasNine) return qs(v);
  size_t dot = pic.find('.');
  int decimals = dot == std::string::npos ? 0 : static_cast<int>(pic.size() - dot - 1);
  bool grouping = pic.find(',') != std::string::npos;
  // Exact decimal rounding, half away from zero.
  std::string s = v;
  s.erase(std::remove(s.begin(), s.end(), ','), s.end());
  bool neg = !s.empty() && s[0] == '-';
  if (!s.empty() && (s[0] == '-' || s[0] == '+')) s.erase(0, 1);
  size_t p = s.find('.');
  std::string ip = p == std::string::npos ? s : s.substr(0, p);
  std::string fp = p == std::string::npos ? "" : s.substr(p + 1);
  if (ip.empty()) ip = "0";
  bool roundUp = static_cast<int>(fp.size()) > decimals && fp[decimals] >= '5';
  fp = fp.substr(0, std::min<size_t>(fp.size(), decimals));
  while (static_cast<int>(fp.size()) < decimals) fp += '0';
  std::string all = ip + fp;
  if (roundUp) {
    int i = static_cast<int>(all.size()) - 1;
    while (i >= 0) {
      if (all[i] == '9') { all[i] = '0'; --i; }
      else { ++all[i]; break; }
    }
    if (i < 0) all.insert(all.begin(), '1');
  }
  ip = all.substr(0, all.size() - decimals);
  fp = all.substr(all.size() - decimals);
  while (ip.size() > 1 && ip[0] == '0') ip.erase(0, 1);
  bool zero = all.find_first_not_of('0') == std::string::npos;
  if (zero && blankZero) return QString();
  std::string out = (neg && !zero ? "-" : "") + (grouping ? groupThousands(ip) : ip);
  if (decimals > 0) out += "." + fp;
  return qs(out);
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
  w->showMaximized();
  w->view_->setFocus();
  return w;
}

ListWindow::ListWindow(ListWindowConfig config) : QMainWindow(nullptr), cfg_(std::move(config)) {
  // Caption with minimise and maximise boxes but no close box: Salir closes the window.
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowMinMaxButtonsHint);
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

  auto* central = new QWidget(this);
  auto* lay = new QVBoxLayout(central);
  lay->setContentsMargins(0, 0, 0, 0);
  lay->setSpacing(0);
  view_ = new QTableView(central);
  view_->setObjectName("browse");
  view_->setFont(listFont);
  view_->setModel(model_);
  view_->setSelectionBehavior(QAbstractItemView::SelectRows);
  view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view_->verticalHeader()->hide();
  view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(listFont).height() + 4);
  view_->setShowGrid(true);
  view_->setStyleSheet("QTableView { background: rgb(241,244,245); color: black; gridline-color: rgb(128,128,128); }");
  QFontMetrics fm(listFont);
  for (size_t i = 0; i < cfg_.columns.size(); ++i) {
    const ListColumn& c = cfg_.columns[i];
    int w = c.width;
    if (w <= 0) {
      int chars = static_cast<int>(std::max(c.picture.size(), static_cast<size_t>(c.caption.size())));
      int fi = table() ? table()->fieldIndex(c.field) : -1;
      if (fi >= 0) chars = std::max(chars, std::min(table()->fields()[fi].len, 60));
      w = fm.averageCharWidth() * (chars + 2);
    }
    view_->setColumnWidth(static_cast<int>(i), w);
  }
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
  statusText_ = new QLabel(cfg_.variant == ListVariant::Master && !cfg_.message.isEmpty() ? cfg_.message : cfg_.title);
  statusText_->setObjectName("message");
  statusText_->setAlignment(Qt::AlignCenter);
  statusBar()->addWidget(statusText_, 1);
  statusBar()->setSizeGripEnabled(false);

  updateFooters();
  // The browse starts on the table's current record (the first one).
  syncBrowseToTable();
}

DbfTable* ListWindow::table() const { return area(cfg_.alias); }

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

void ListWindow::refresh() {
  model_->reload();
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

void ListWindow::printSimple(QPrinter* printer) {
  QPainter p(printer);
  QFont font("DejaVu Sans");
  font.setPointSizeF(8);
  p.setFont(font);
  QFontMetrics fm(p.font(), printer);
  QRect page = printer->pageLayout().paintRectPixels(printer->resolution());
  page.moveTo(0, 0);
  const int line = fm.height() + 2;
  QString title = cfg_.simpleTitle.isEmpty() ? cfg_.title : cfg_.simpleTitle;

  // Column widths in proportion to the browse's, scaled to the page width.
  std::vector<int> idx;
  for (int i = 0; i < model_->columnCount(); ++i)
    if (!view_->isColumnHidden(i)) idx.push_back(i);
  double total = 0;
  for (int i : idx) total += std::max(1, view_->columnWidth(i));
  std::vector<int> widths;
  for (int i : idx) widths.push_back(static_cast<int>(page.width() * std::max(1, view_->columnWidth(i)) / total));

  auto drawRow = [&](int y, const QStringList& texts, bool bold) {
    QFont f = font;
    f.setBold(bold);
    p.setFont(f);
    int x = 0;
    for (size_t k = 0; k < idx.size(); ++k) {
      bool right = cfg_.columns[idx[k]].right;
      QRect r(x + 2, y, widths[k] - 4, line);
      p.drawText(r, Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft),
                 fm.elidedText(texts.value(static_cast<int>(k)), Qt::ElideRight, r.width()));
      x += widths[k];
    }
    p.setFont(font);
  };

  std::vector<QStringList> rows = displayRows();
  QStringList head = headers();
  int pageNo = 1;
  size_t r = 0;
  while (true) {
    QFont tf = font;
    tf.setBold(true);
    tf.setPointSizeF(11);
    p.setFont(tf);
    p.drawText(QRect(0, 0, page.width(), line * 2), Qt::AlignHCenter | Qt::AlignVCenter, title);
    p.setFont(font);
    int y = line * 2 + line / 2;
    drawRow(y, head, true);
    y += line;
    p.drawLine(0, y, page.width(), y);
    y += 2;
    int bottom = page.height() - line * 2;
    while (r < rows.size() && y + line <= bottom) {
      drawRow(y, rows[r++], false);
      y += line;
    }
    p.drawText(QRect(0, page.height() - line, page.width(), line), Qt::AlignRight | Qt::AlignVCenter,
               QString("Page : %1").arg(pageNo));
    if (r >= rows.size()) break;
    printer->newPage();
    ++pageNo;
  }
}

void ListWindow::simpleReport() {
  if (model_->rowCount() == 0) return;
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  preview.setObjectName("simplePreview");
  preview.setWindowTitle(cfg_.simpleTitle.isEmpty() ? cfg_.title : cfg_.simpleTitle);
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* pr) { printSimple(pr); });
  preview.exec();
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

void ListWindow::closeList() {
  if (cfg_.closeTableOnExit) CERRAR(cfg_.alias);
  if (cfg_.onClose) cfg_.onClose();
  closing_ = true;
  close();
}

void ListWindow::closeEvent(QCloseEvent* e) {
  if (closing_ || QApplication::closingDown()) {
    QMainWindow::closeEvent(e);
    return;
  }
  e->ignore();
}

void ListWindow::keyPressEvent(QKeyEvent* e) { QMainWindow::keyPressEvent(e); }

bool ListWindow::event(QEvent* e) {
  // A report opened again rebuilds its table under the same alias: show the new rows.
  if (e->type() == QEvent::WindowActivate && model_ && model_->readFrom() != table()) refresh();
  return QMainWindow::event(e);
}

bool ListWindow::eventFilter(QObject* o, QEvent* e) {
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
