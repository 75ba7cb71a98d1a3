#pragma once
// The main window: title, icon, menu, button bar, background picture with the company's
// name painted on it, and the message bar. Closing it ends the program.
#include <QImage>
#include <QMainWindow>
#include <string>

class QLabel;
class QToolBar;

namespace talmero::app {

class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;

  // The background picture control (OIMAGE) and the company name label.
  QLabel* picture() const { return picture_; }
  QLabel* nameLabel() const { return name_; }
  QToolBar* buttonBar() const { return bar_; }
  // Takes WTIT as the window title.
  void retitle();
  // Loads "talmero.png" of the program folder into the picture control.
  void reloadPicture();
  // Paints the company name (NOMCIA).
  void paintName();
  // Enables each bar button whose entry function is registered and granted.
  void refreshBar();

 signals:
  void closed();

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  void buildBar();
  void buildMessageBar();
  QLabel* picture_ = nullptr;
  QLabel* name_ = nullptr;
  QToolBar* bar_ = nullptr;
  QLabel* date_ = nullptr;
  bool opened_ = false;
};

// The main window of the run (OWND); null before it opens and after it closes.
MainWindow* OWND();

// Decodes a picture file through FreeImage; a null image when missing or unreadable.
QImage decodePicture(const std::string& file);

// The maker's web address shown in the message bar and opened by the bar button.
std::string webAddress();

// U_NOMBRE: paints the open company's name on the window and reloads its picture.
void U_NOMBRE(MainWindow* w);

// MENUPP: builds the main window (WTIT, icon, menu, bar, picture, message bar) and shows
// it maximised; the caller runs the event loop.
MainWindow* MENUPP();

// The about box.
void aboutBox();

}  // namespace talmero::app
