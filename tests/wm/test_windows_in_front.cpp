// Under a window manager, the window a person asks for is in front and takes the keys, and
// a window that closes without opening another gives them back to the one below. A person
// types on the X keyboard from a thread of their own; which window is active and on top is
// what the window manager reports, and what the program itself believes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QDialog>
#include <QMessageBox>
#include <QToolButton>
#include <QEventLoop>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cash_bank_fixture.h"
#include "desktop.h"
#include "platform/qt_prompts.h"
#include "posting/voucher.h"
#include "session/caches.h"
#include "session/companies.h"
#include "session/listwindow.h"
#include "session/mainwindow.h"
#include "session/registry.h"

namespace talmero::test {
namespace {

using namespace std::chrono_literals;

const std::string kMain = "AppKR520";

std::string trimmed(const std::string& s) {
  const auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

// A title shown as `expected` (its beginning; blanks around either do not count). A blank
// expectation is a window without a title (a message box).
bool titled(const std::string& actual, const std::string& expected) {
  const std::string a = trimmed(actual), e = trimmed(expected);
  return e.empty() ? a.empty() : a.rfind(e, 0) == 0;
}

// Runs `f` on the program's thread, inside whatever event loop it is in (a dialog's too), and
// answers its result; fails the test when the program does not get to it in time.
template <typename F>
auto onProgram(F f) -> decltype(f()) {
  using R = decltype(f());
  auto done = std::make_shared<std::promise<R>>();
  auto result = done->get_future();
  QMetaObject::invokeMethod(qApp, [f, done] { done->set_value(f()); }, Qt::QueuedConnection);
  if (result.wait_for(10s) != std::future_status::ready) {
    ADD_FAILURE() << "the program did not answer for 10 s";
    return R{};
  }
  return result.get();
}

// What the window manager and the program say about the windows.
struct Screen {
  std::string active;              // the window manager's active window
  std::vector<std::string> stack;  // bottom to top
  std::string program;             // the program's active window
  std::string focus;               // the program's focused widget: its class and id
  std::string describe() const {
    std::string s = "active \"" + active + "\", program's \"" + program + "\" (focus: " + focus + "), from the top:";
    for (auto it = stack.rbegin(); it != stack.rend(); ++it) s += " \"" + *it + "\"";
    return s;
  }
};

class Person {
 public:
  void keys(const std::vector<std::string>& k) { desktop_.key(k); }
  void type(const std::string& text) { desktop_.type(text); }

  // What the screen shows once the program and the window manager have handled every key and
  // request so far: the program has sent all it had to the X server, and the window manager
  // has answered a request made after that.
  Screen settled() {
    Screen s;
    const auto program = onProgram([] {
      auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
      free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
      QWidget* w = QApplication::activeWindow();
      QWidget* f = QApplication::focusWidget();
      return std::pair(w ? w->windowTitle().toStdString() : std::string(),
                       f ? std::string(f->metaObject()->className()) + " " + f->objectName().toStdString() : "none");
    });
    s.program = program.first;
    s.focus = program.second;
    if (!desktop_.wmRoundTrip()) ADD_FAILURE() << "the window manager did not answer";
    s.active = desktop_.activeTitle();
    s.stack = desktop_.stacking();
    return s;
  }

  // Waits until the window titled `front` is active, on top and the program's active window,
  // with the window titled `below` (if any) next under it and the focus on the control `focus`
  // (if any), and stays so; fails the test when it does not come to that within five seconds.
  bool sees(const std::string& front, const std::string& below = "", const std::string& focus = "") {
    return shows(
        [&](const Screen& s) {
          const size_t n = s.stack.size();
          return titled(s.active, front) && titled(s.program, front) && n > 0 && titled(s.stack[n - 1], front) &&
                 (below.empty() || (n > 1 && titled(s.stack[n - 2], below))) &&
                 (focus.empty() || s.focus.ends_with(" " + focus));
        },
        "\"" + front + "\" in front" + (below.empty() ? "" : " of \"" + below + "\""));
  }
  // The same for the window titled `top` on top of every other, whichever window is active.
  bool onTop(const std::string& top) {
    return shows([&](const Screen& s) { return !s.stack.empty() && titled(s.stack.back(), top); },
                 "\"" + top + "\" on top");
  }

  // Another program's window, shown and asking to be active; and asking again.
  void showOther(const std::string& title) { desktop_.showOther(title); }
  void activateOther() { desktop_.activateOther(); }

 private:
  bool shows(const std::function<bool(const Screen&)>& matches, const std::string& expected) {
    const auto end = std::chrono::steady_clock::now() + 5s;
    Screen s;
    int steady = 0;
    while (std::chrono::steady_clock::now() < end) {
      s = settled();
      if (!matches(s)) {
        steady = 0;
        std::this_thread::sleep_for(10ms);
      } else if (++steady == 3) {
        return true;
      }
    }
    ADD_FAILURE() << "expected " << expected << "; the screen shows " << s.describe();
    return false;
  }

  Desktop desktop_;
};

// One step of a case: keys pressed, then a text typed, then the window in front, the one
// right under it and the control with the focus (where the step moves it). Text is typed
// only into a window already seen in front, as a person waits to see the window first.
struct Step {
  std::vector<std::string> keys;
  std::string typed;
  std::string front;
  std::string below;
  std::string focus = "";
};

class WindowsInFrontTest : public CashAndBankTest {
 protected:
  void SetUp() override {
    CashAndBankTest::SetUp();
    closeVoucherEntry();  // it opens through its menu entry
    setUi(&boxes);
    main = app::MENUPP();
  }
  void TearDown() override {
    closeWhatIsOpen();
    delete main;
    CashAndBankTest::TearDown();
  }
  // Closes every dialog, box and list left open by a case that failed.
  static void closeWhatIsOpen() {
    for (int i = 0; i < 20 && QApplication::activeModalWidget(); ++i) {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
      else QApplication::activeModalWidget()->close();
      QApplication::processEvents();
    }
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* lw = qobject_cast<app::ListWindow*>(w); lw && lw->isVisible()) lw->closeList();
    QApplication::processEvents();
  }
  // Runs `person` on a thread of its own while the program goes on here.
  void asAPerson(const std::function<void(Person&)>& person) {
    std::atomic<bool> done = false;
    std::thread t([&] {
      {
        Person p;
        person(p);
      }
      // A case that failed halfway leaves the program in a dialog's own event loop.
      if (::testing::Test::HasFailure()) onProgram([] { closeWhatIsOpen(); return true; });
      done = true;
    });
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (done) loop.quit();
    });
    poll.start(10);
    loop.exec();
    t.join();
  }

  // A list that closes gives the keys to the window right below it that is still on screen,
  // not to the first one shown. A box raised while no window is active (the company list has
  // closed before another copy's work folder stops the opening) has no window behind it: as
  // it closes it gives the keys to the window shown last that is still on screen. So does a
  // box made over a window that is no longer on screen.
  void keysGoToTheLatestWindowStillOnScreen() {
    ASSERT_GT(addCompany("ACME", "C:\\KR520\\", "ACME.MDB"), 0);
    openRegistry();
    const std::string journal = "LIBRO DIARIO SOLES DEL MES DE MAYO";
    // The company list opens from the main window's bar, a button for the mouse.
    auto companies = [this] {
      onProgram([this] {
        main->findChild<QToolButton*>("BTN_chimenea")->click();
        return true;
      });
    };
    std::unique_ptr<DbfTable> held;
    std::unique_ptr<QWidget> gone;
    asAPerson([&](Person& p) {
      ASSERT_TRUE(p.sees(kMain));
      p.keys({"alt+i", "Return"});
      ASSERT_TRUE(p.sees("SELECCION LIBRO DIARIO", kMain));
      p.keys({"Return", "Return", "Return"});
      ASSERT_TRUE(p.sees(journal, kMain));
      companies();
      ASSERT_TRUE(p.sees("EMPRESAS", journal));
      p.keys({"Escape"});
      ASSERT_TRUE(p.sees(journal, kMain));
      companies();
      ASSERT_TRUE(p.sees("EMPRESAS", journal));
      onProgram([&held] {
        held = openWorkTable("vkt_td");  // as another copy of the program would
        return true;
      });
      p.keys({"Return"});  // opens the company: the list closes, then the box
      ASSERT_TRUE(p.sees("Stop"));
      p.keys({"Return"});
      ASSERT_TRUE(p.sees(journal, kMain));
      onProgram([&gone] {
        gone = std::make_unique<QWidget>();
        gone->setWindowTitle("RESUMEN");
        gone->resize(400, 300);
        gone->show();
        gone->activateWindow();
        return true;
      });
      ASSERT_TRUE(p.sees("RESUMEN", journal));
      QMetaObject::invokeMethod(
          qApp,
          [&gone] {
            gone->hide();
            QMessageBox box(QMessageBox::Critical, "Stop", "La ventana ya se cerró", QMessageBox::Ok, gone.get());
            box.exec();
          },
          Qt::QueuedConnection);
      ASSERT_TRUE(p.sees("Stop"));
      p.keys({"Return"});
      ASSERT_TRUE(p.sees(journal, kMain));
      p.keys({"Escape"});
      ASSERT_TRUE(p.sees(kMain));
      p.keys({"alt+u", "a"});
      ASSERT_TRUE(p.sees("170.427.17", kMain));
      p.keys({"Return"});
      ASSERT_TRUE(p.sees(kMain));
    });
    held.reset();
  }

  // 02 COMPRAS, "Iniciar", the wizard: Monto 1, Tab, its account, Tab; in the empty Monto 2,
  // its account still grey, an amount beyond the picture, Tab: the program's box comes in
  // front of the wizard, and behind it nothing is worked out from the refused amount; once the
  // box is answered the keys are back in Monto 2.
  void wizardWorksNothingOutBehindTheBox() {
    asAPerson([&](Person& p) {
      ASSERT_TRUE(p.sees(kMain));
      p.keys({"alt+c", "v"});
      ASSERT_TRUE(p.sees("INGRESO DE VOUCHER", kMain));
      p.type("02");
      p.keys({"Return", "Return"});
      p.type("10052015");
      p.keys({"Return"});  // starts the entry
      ASSERT_TRUE(p.sees("INGRESO DE VOUCHER", kMain, "181"));
      p.keys({"alt+a"});
      ASSERT_TRUE(p.sees("ASISTENTE", "INGRESO DE VOUCHER"));
      onProgram([] {  // the person clicks into Monto 1
        QApplication::activeWindow()->findChild<QWidget*>("179")->setFocus(Qt::MouseFocusReason);
        return true;
      });
      ASSERT_TRUE(p.sees("ASISTENTE", "INGRESO DE VOUCHER", "179"));
      p.type("1000");
      p.keys({"Tab"});
      ASSERT_TRUE(p.sees("ASISTENTE", "INGRESO DE VOUCHER", "184"));
      p.type("6011101");
      p.keys({"Tab"});
      ASSERT_TRUE(p.sees("ASISTENTE", "INGRESO DE VOUCHER", "178"));
      p.type("99999999999");
      p.keys({"Tab"});
      ASSERT_TRUE(p.sees("Alert", "ASISTENTE"));
      p.keys({"Return"});
      ASSERT_TRUE(p.sees("ASISTENTE", "INGRESO DE VOUCHER", "178"));
      const std::string shown = onProgram([] {
        QWidget* w = QApplication::activeWindow();
        return w->findChild<QLineEdit*>("198")->text().toStdString() + " " +
               w->findChild<QLineEdit*>("192")->text().toStdString();
      });
      EXPECT_EQ(shown, "1,000.00 180.00") << "Base Imp. and I.G.V. of Monto 1 alone";
      p.keys({"Escape"});
      ASSERT_TRUE(p.sees("INGRESO DE VOUCHER", kMain));
      p.keys({"alt+t"});  // nothing keyed: back to the header
      ASSERT_TRUE(p.sees("INGRESO DE VOUCHER", kMain, "179"));
      p.keys({"alt+s"});
      ASSERT_TRUE(p.sees(kMain));
    });
  }

  app::QtPrompts boxes;
  app::MainWindow* main = nullptr;
};

// Each way a window opens or closes, from the main window and back to it.
TEST_F(WindowsInFrontTest, TheWindowAskedForIsInFrontAndTheOneBelowGetsTheKeysBack) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const std::vector<Case> cases = {
      {"a report list through its dialog",
       {{{"alt+i", "Return"}, "", "SELECCION LIBRO DIARIO", kMain},
        {{"Return", "Return", "Return"}, "", "LIBRO DIARIO SOLES DEL MES DE MAYO", kMain},
        {{"Escape"}, "", kMain, ""}}},
      {"a report list through its dialog and a box",
       {{{"alt+i", "b"}, "", "BALANCE DE COMPROBACION", kMain},
        {{"Return"}, "10", "BALANCE DE COMPROBACION", kMain, "181"},
        {{"Return"}, "60", "BALANCE DE COMPROBACION", kMain, "185"},
        {{"Return"}, "", "", "BALANCE DE COMPROBACION"},  // all accounts or three digits
        {{"Return"}, "", "BALANCE DE COMPROBACION DE SUMAS Y SALDOS SOLES", kMain},
        {{"Escape"}, "", kMain, ""}}},
      {"a list from the menu, a record dialog and a box over it",
       {{{"alt+t", "t"}, "", "TIPO DE CAMBIO", kMain},
        {{"Insert"}, "", "", "TIPO DE CAMBIO"},
        {{"Escape"}, "", "TIPO DE CAMBIO", kMain},
        {{"Delete"}, "", "", "TIPO DE CAMBIO"},
        {{"Escape"}, "", "TIPO DE CAMBIO", kMain},
        {{"Escape"}, "", kMain, ""}}},
      {"petty cash through its dialog",
       {{{"alt+s", "Right", "Return"}, "", "Caja Chica", kMain},
        {{}, "1011101", "Caja Chica", kMain},
        {{"Return"}, "", "CAJA CHICA", kMain},
        {{"Escape"}, "", kMain, ""}}},
      {"bank reconciliation through its dialog",
       {{{"alt+i", "Down", "Down", "Down", "Down", "Down", "Down", "Down", "Return"}, "", "Conciliación Bancaria",
         kMain},
        {{}, "1041101", "Conciliación Bancaria", kMain},
        {{"Return", "Return"}, "", "CONCILIACION DE BANCOS", kMain},
        {{"Escape"}, "", kMain, ""}}},
      {"voucher entry, its line dialog and a box over it",
       {{{"alt+c", "v"}, "", "INGRESO DE VOUCHER", kMain},
        {{}, "05", "INGRESO DE VOUCHER", kMain},
        {{"Return", "Return"}, "10052015", "INGRESO DE VOUCHER", kMain},
        {{"Return", "Insert"}, "", "DATOS VOUCHER", "INGRESO DE VOUCHER"},
        {{"Escape"}, "", "INGRESO DE VOUCHER", kMain},
        {{"Insert"}, "", "DATOS VOUCHER", "INGRESO DE VOUCHER"},
        {{}, "6011101", "DATOS VOUCHER", "INGRESO DE VOUCHER"},
        {{"Return"}, "100", "DATOS VOUCHER", "INGRESO DE VOUCHER"},
        {{"alt+g"}, "", "INGRESO DE VOUCHER", kMain},
        {{"alt+t"}, "", "Alerta", "INGRESO DE VOUCHER"},  // not balanced yet
        {{"Return"}, "", "INGRESO DE VOUCHER", kMain},
        {{"Insert"}, "", "DATOS VOUCHER", "INGRESO DE VOUCHER"},
        {{}, "6321101", "DATOS VOUCHER", "INGRESO DE VOUCHER"},
        {{"Return", "Return"}, "100", "DATOS VOUCHER", "INGRESO DE VOUCHER"},
        {{"alt+g"}, "", "INGRESO DE VOUCHER", kMain},
        {{"alt+t"}, "", "INGRESO DE VOUCHER", kMain, "179"},  // finished: back to the header
        {{"alt+s"}, "", kMain, ""}}},
      {"a process dialog closing",
       {{{"alt+u", "Return"}, "", "Cambio de Mes de Trabajo", kMain},
        {{"Escape"}, "", kMain, ""}}},
      {"a box over the main window",
       {{{"alt+u", "a"}, "", "170.427.17", kMain},
        {{"Return"}, "", kMain, ""}}},
  };
  asAPerson([&](Person& p) {
    ASSERT_TRUE(p.sees(kMain));
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      bool seen = true;
      for (size_t i = 0; seen && i < c.steps.size(); ++i) {
        const Step& s = c.steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        if (!s.keys.empty()) p.keys(s.keys);
        if (!s.typed.empty()) p.type(s.typed);
        seen = p.sees(s.front, s.below, s.focus);
      }
      if (!seen) onProgram([] { closeWhatIsOpen(); return true; });
    }
  });
}

// Without a window manager only the program gives the keyboard to a window: a list window
// that closes gives it back to the window below, as a dialog does, each time.
using WithoutAWindowManagerTest = WindowsInFrontTest;

TEST_F(WithoutAWindowManagerTest, AListWindowThatClosesGivesTheKeysBack) {
  const std::vector<Step> steps = {
      {{"alt+i", "Return"}, "", "SELECCION LIBRO DIARIO", kMain},
      {{"Return", "Return", "Return"}, "", "LIBRO DIARIO SOLES DEL MES DE MAYO", kMain},
      {{"Escape"}, "", kMain, ""},
      {{"alt+t", "t"}, "", "TIPO DE CAMBIO", kMain},  // the keys reach the main window
      {{"Escape"}, "", kMain, ""},
  };
  asAPerson([&](Person& p) {
    ASSERT_TRUE(p.sees(kMain));
    for (int round = 1; round <= 4; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        SCOPED_TRACE("step " + std::to_string(i + 1));
        if (!s.keys.empty()) p.keys(s.keys);
        if (!s.typed.empty()) p.type(s.typed);
        ASSERT_TRUE(p.sees(s.front, s.below, s.focus));
      }
    }
  });
}

TEST_F(WindowsInFrontTest, TheKeysGoToTheLatestWindowStillOnScreen) { keysGoToTheLatestWindowStillOnScreen(); }

TEST_F(WithoutAWindowManagerTest, TheKeysGoToTheLatestWindowStillOnScreen) { keysGoToTheLatestWindowStillOnScreen(); }

// A copy refused as it starts, because another copy that comes up at the same time uses the
// program folder, has no window of its own on screen (here its main window is hidden): its box
// keeps in front of the other copy's main window, whether that window came up before the box,
// or right after it and asked to be active.
class ASecondCopyTest : public WindowsInFrontTest {
 protected:
  void SetUp() override {
    WindowsInFrontTest::SetUp();
    main->hide();
  }
};

TEST_F(ASecondCopyTest, ItsRefusalBoxIsInFrontOfTheOtherCopysWindow) {
  const std::string other = "AppKR520 (la otra copia)";
  const auto refused = [] {
    QMetaObject::invokeMethod(
        qApp, [] { ui().stop("Otra copia del programa ya está usando esta carpeta del programa"); },
        Qt::QueuedConnection);
  };
  asAPerson([&](Person& p) {
    SCOPED_TRACE("the other copy's window, then the box");
    p.showOther(other);
    ASSERT_TRUE(p.onTop(other));
    refused();
    ASSERT_TRUE(p.sees("Stop", other));
    p.keys({"Return"});
    ASSERT_TRUE(p.onTop(other));
  });
  asAPerson([&](Person& p) {
    SCOPED_TRACE("the box, then the other copy's window");
    refused();
    ASSERT_TRUE(p.sees("Stop"));
    p.showOther(other);
    ASSERT_TRUE(p.onTop("Stop"));
    p.activateOther();
    ASSERT_TRUE(p.onTop("Stop"));
    onProgram([] {
      closeWhatIsOpen();
      return true;
    });
  });
}

TEST_F(WindowsInFrontTest, TheWizardWorksNothingOutBehindTheBoxOfARefusedAmount) {
  wizardWorksNothingOutBehindTheBox();
}

TEST_F(WithoutAWindowManagerTest, TheWizardWorksNothingOutBehindTheBoxOfARefusedAmount) {
  wizardWorksNothingOutBehindTheBox();
}

}  // namespace
}  // namespace talmero::test
