/*
 * The program's main window: a fixed button bar, the menu, a background picture with the company
 * name painted over it, and a message bar with the web address and today's date. Buttons and menu
 * items run entry functions by name through runEntry, and the window registers its own entries
 * (SALIR, CALC, PRINTER, WEB and others) when it is built. A single pointer, g_main, is set by the
 * constructor and cleared on an accepted close or on destruction; the entries and OWND reach the
 * window through it. MENUPP creates the window and shows it maximised, and its first show fills in
 * the date, re-enables the buttons and paints the company name through U_NOMBRE.
 */
#include "session/mainwindow.h"

#include <FreeImage.h>

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFontMetrics>
#include <QLabel>
#include <QMenuBar>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <filesystem>

#include "platform/paths.h"
#include "platform/qt_prompts.h"
#include "platform/style.h"
#include "platform/text.h"
#include "session/company.h"
#include "session/company_dialog.h"
#include "session/menu.h"
#include "session/session.h"
#include "session/workmonth.h"
#include "session/workmonth_dialog.h"

// Kept outside the namespace because Q_INIT_RESOURCE has to be called from global scope; it loads
// the compiled resources behind the ":/" icons.
static void initTalmeroResources() { Q_INIT_RESOURCE(talmero); }

namespace talmero::app {

namespace {
// The one main window that the entry lambdas, OWND and the company hook reach; it is null before
// construction and after close.
MainWindow* g_main = nullptr;

// `bitmap` names both the icon (":/bar/<bitmap>") and the button's object name ("BTN_<bitmap>").
struct BarButton {
  const char* bitmap;
  const char* tooltip;
  const char* function;  // entry function run by the button
};

// The eight buttons, in order.
const BarButton kButtons[] = {
    {"ON", "Voucher", "P_VOU"},
    {"calendar", "Cambio de Mes de Trabajo", "U_TRAB"},
    {"calc", "Llamar a la Calculadora de Windows", "CALC"},
    {"printer", "Selección de Impresora", "PRINTER"},
    {"talmero", "Seleccione la web", "WEB"},
    {"mantencion", "Mantenimiento de Archivos", "U_MANT"},
    {"chimenea", "Selección y Creación de Empresa", "U_RUTA22"},
    {"Salir", "Salir de Talmero", "SALIR"},
};

// The voucher right is position 1 or 2 of W_DATOS holding 'S'. For example, "NS" qualifies, while
// "N" or an empty string does not.
bool voucherRight() {
  const std::string& d = S().W_DATOS;
  return (d.size() > 0 && d[0] == 'S') || (d.size() > 1 && d[1] == 'S');
}

void startCalculator() {
  // The command comes from a setting, with a default. splitCommand separates the program from its
  // arguments, and a command that is empty or fails to start gives a warning naming it.
  const std::string cmd = setting("TALMERO_CALCULADORA", "gnome-calculator");
  QStringList args = QProcess::splitCommand(qs(cmd));
  if (args.isEmpty() || !QProcess::startDetached(args.takeFirst(), args))
    ui().warning("No se pudo abrir la calculadora (" + cmd + ")", "Alert");
}

void choosePrinter() {
  QPrinter printer;
  QPrintDialog dlg(&printer, boxParent());
  dlg.setWindowTitle("Selección de Impresora");
  dlg.exec();
}

void openWeb() {
  const std::string addr = webAddress();
  if (!QDesktopServices::openUrl(QUrl::fromUserInput(qs(addr))))
    ui().warning("No se pudo abrir la página " + addr, "Alert");
}

// Entry functions the main window serves itself.
void registerOwnEntries() {
  // Closing goes through g_main, so the entry does nothing once the window is gone.
  registerEntry("SALIR", [] {
    if (g_main) g_main->close();
  });
  registerEntry("ABOUT", [] { aboutBox(); });
  registerEntry("CALC", [] { startCalculator(); });
  registerEntry("PRINTER", [] { choosePrinter(); });
  registerEntry("WEB", [] { openWeb(); });
  registerEntry("U_TRAB", [] { U_TRAB(g_main); });
  registerEntry("U_EMP", [] { U_EMP(g_main); });
}

}  // namespace

MainWindow* OWND() { return g_main; }

std::string webAddress() { return setting("TALMERO_WEB", "www.talmero.com.pe"); }

// A null image is returned when the file is missing, its format is unknown, or loading or
// conversion fails. The format is read from the file's content first, with the file name used as a
// fallback.
QImage decodePicture(const std::string& file) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) return {};
  FREE_IMAGE_FORMAT fif = FreeImage_GetFileType(file.c_str(), 0);
  if (fif == FIF_UNKNOWN) fif = FreeImage_GetFIFFromFilename(file.c_str());
  if (fif == FIF_UNKNOWN) return {};
  FIBITMAP* dib = FreeImage_Load(fif, file.c_str(), 0);
  if (!dib) return {};
  // Every source depth is converted to 32 bits, and the original bitmap is freed at once.
  FIBITMAP* dib32 = FreeImage_ConvertTo32Bits(dib);
  FreeImage_Unload(dib);
  if (!dib32) return {};
  const int w = static_cast<int>(FreeImage_GetWidth(dib32));
  const int h = static_cast<int>(FreeImage_GetHeight(dib32));
  // 32-bit FreeImage pixels are B, G, R, A in memory: QImage's ARGB32 on little-endian.
  QImage img(w, h, QImage::Format_ARGB32);
  // The final TRUE asks for top-down rows, because FreeImage stores images bottom-up, and QImage's
  // own stride is passed as the pitch.
  FreeImage_ConvertToRawBits(img.bits(), dib32, static_cast<int>(img.bytesPerLine()), 32,
                             FI_RGBA_RED_MASK, FI_RGBA_GREEN_MASK, FI_RGBA_BLUE_MASK, TRUE);
  FreeImage_Unload(dib32);
  return img;
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
  initTalmeroResources();
  g_main = this;
  // Closing hides the window rather than deleting it, so g_main and the object outlive an accepted
  // close.
  setAttribute(Qt::WA_DeleteOnClose, false);
  retitle();
  setWindowIcon(QIcon(":/TALMERO"));

  registerOwnEntries();
  // A company opened from the list paints its name here.
  companyHooks().paintName = [] { U_NOMBRE(g_main); };
  BUILDMENUPP(menuBar());
  // "&BackUp" ends the program after the backup attempt, whatever its result.
  for (QAction* a : menuBar()->findChildren<QAction*>())
    if (a->property("function").toString() == "BACKUP")
      connect(a, &QAction::triggered, this, &QWidget::close);

  auto* central = new QWidget(this);
  picture_ = new QLabel(central);
  picture_->setObjectName("OIMAGE");
  picture_->setScaledContents(true);
  picture_->move(0, 0);
  name_ = new QLabel(central);
  name_->setObjectName("NOMCIA");
  name_->hide();
  setCentralWidget(central);
  // This runs after name_ exists, because reloadPicture raises name_ above the picture.
  reloadPicture();

  buildBar();
  buildMessageBar();
}

MainWindow::~MainWindow() {
  // Only the registered window clears the global pointer and the paint hook.
  if (g_main != this) return;
  g_main = nullptr;
  companyHooks().paintName = nullptr;
}

void MainWindow::retitle() { setWindowTitle(qs(S().WTIT)); }

void MainWindow::buildBar() {
  bar_ = addToolBar("Botones");
  bar_->setObjectName("BUTTONBAR");
  bar_->setMovable(false);
  bar_->setIconSize(QSize(24, 24));
  bool first = true;
  for (const BarButton& b : kButtons) {
    const std::string fn = b.function;
    // Without the right, the voucher button is never created. refreshBar also disables it if the
    // right is lost later.
    if (fn == "P_VOU" && !voucherRight()) continue;  // built only with right 1 or 2
    if (!first) bar_->addSeparator();  // every button begins a group
    first = false;
    auto* btn = new QToolButton(bar_);
    btn->setObjectName(qs(std::string("BTN_") + b.bitmap));
    btn->setIcon(QIcon(qs(std::string(":/bar/") + b.bitmap)));
    btn->setToolTip(qs(b.tooltip));
    btn->setStatusTip(qs(b.tooltip));
    btn->setFixedSize(30, 30);
    btn->setAutoRaise(false);
    btn->setCursor(Qt::PointingHandCursor);
    btn->setProperty("function", qs(fn));
    connect(btn, &QToolButton::clicked, this, [fn] { runEntry(fn); });
    bar_->addWidget(btn);
  }
  refreshBar();
}

// A button is enabled only when its entry function is registered, and the voucher button also
// needs the right. Widgets without a "function" property are skipped.
void MainWindow::refreshBar() {
  if (!bar_) return;
  for (QToolButton* btn : bar_->findChildren<QToolButton*>()) {
    const QVariant fn = btn->property("function");
    if (!fn.isValid()) continue;
    const std::string f = ss(fn.toString());
    btn->setEnabled(hasEntry(f) && (f != "P_VOU" || voucherRight()));
  }
}

void MainWindow::buildMessageBar() {
  QStatusBar* sb = statusBar();
  // The web address takes the stretch. The date label stays hidden until the first show fills it.
  auto* text = new QLabel(qs(webAddress()), sb);
  text->setObjectName("MSGTEXT");
  text->setAlignment(Qt::AlignCenter);
  sb->addWidget(text, 1);
  date_ = new QLabel(sb);
  date_->setObjectName("MSGDATE");
  date_->setAlignment(Qt::AlignCenter);
  date_->setMinimumWidth(90);
  date_->hide();
  sb->addPermanentWidget(date_);
}

void MainWindow::reloadPicture() {
  // The picture is read from talmero.png in the current working directory, and without it the
  // label is hidden.
  QImage img = decodePicture((std::filesystem::current_path() / "talmero.png").string());
  picture_->setPixmap(img.isNull() ? QPixmap() : QPixmap::fromImage(img));
  picture_->setVisible(!img.isNull());
  if (centralWidget()) picture_->resize(centralWidget()->size());
  name_->raise();
}

void MainWindow::paintName() {
  const std::string name = trim(S().NOMCIA);
  QFont f("Segoe UI Light");
  f.setPixelSize(30);
  f.setBold(true);
  // For example, a 20-character name gets a 320-pixel label. If the font needs 400 pixels, the
  // stretch starts at 100*320/400 = 80 and then drops one step at a time, never below 40, until
  // the name fits.
  const int width = 16 * static_cast<int>(charCount(name));
  // The label is 16 pixels a character; where the installed font is wider the letters are
  // narrowed to fit rather than cut off.
  const int advance = QFontMetrics(f).horizontalAdvance(qs(S().NOMCIA));
  if (advance > width && advance > 0) {
    f.setStretch(std::max(40, 100 * width / advance));
    while (f.stretch() > 40 && QFontMetrics(f).horizontalAdvance(qs(S().NOMCIA)) > width)
      f.setStretch(f.stretch() - 1);
  }
  name_->setFont(f);
  name_->setText(qs(S().NOMCIA));
  name_->setStyleSheet("color: rgb(88, 176, 0); background: transparent;");
  name_->setAttribute(Qt::WA_TranslucentBackground);
  name_->setGeometry(105, 120, width, 40);
  // The name is shown while a company is open, or whenever a name is set.
  name_->setVisible(S().companyOpen || !name.empty());
  name_->raise();
}

void MainWindow::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  // The first-show work runs once per window.
  if (opened_) return;
  opened_ = true;
  date_->setText(qs(Date::today().toString()));
  date_->show();
  refreshBar();
  U_NOMBRE(this);
}

void MainWindow::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  if (picture_ && centralWidget()) picture_->resize(centralWidget()->size());
}

void MainWindow::closeEvent(QCloseEvent* e) {
  QMainWindow::closeEvent(e);
  // Only an accepted close clears g_main and emits closed().
  if (!e->isAccepted()) return;
  if (g_main == this) g_main = nullptr;
  emit closed();
}

// The name is painted before the picture reloads, because reloadPicture resizes the picture and
// raises the name above it.
void U_NOMBRE(MainWindow* w) {
  if (!w) return;
  w->paintName();
  w->show();
  w->reloadPicture();
}

MainWindow* MENUPP() {
  S().WTIT = mainTitle();
  auto* w = new MainWindow;
  // Maximised; the screen's size first, for desktops without a window manager.
  w->setGeometry(screenRoom(*w));
  w->showMaximized();
  // The program's window takes the keyboard, also where the desktop leaves new windows unfocused.
  w->activateWindow();
  return w;
}

void aboutBox() {
  ui().alert(
      "Talmero\nContabilidad general para pequeñas empresas\nLibros, registros y estados financieros "
      "en soles y dólares\n\nEdición 2026",
      " 170.427.17");
}

}  // namespace talmero::app
