// A modal window that nobody answers fails its test at once, naming the window, instead of
// hanging the run.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QElapsedTimer>
#include <QMessageBox>

#include "modal_watchdog.h"

namespace talmero::test {
namespace {

TEST(ModalWatchdog, FailsTheTestNamingAnUnansweredModalAndClosesIt) {
  ModalWatchdog& dog = ModalWatchdog::instance();
  const int kept = dog.waitMs();
  dog.setWaitMs(300);
  QElapsedTimer took;
  took.start();
  EXPECT_NONFATAL_FAILURE(
      {
        QDialog d;
        d.setWindowTitle("Cierre de Cuentas");
        d.exec();
      },
      "\"Cierre de Cuentas\"");
  EXPECT_NONFATAL_FAILURE(
      {
        QMessageBox box(QMessageBox::Question, "Borrar Voucher", "¿Seguro?", QMessageBox::Yes | QMessageBox::No);
        box.exec();
      },
      "\"Borrar Voucher\"");
  EXPECT_LT(took.elapsed(), 5000);
  dog.setWaitMs(kept);
}

}  // namespace
}  // namespace talmero::test
