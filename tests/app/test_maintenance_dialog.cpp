// The file-maintenance dialog and the backup entry through their controls.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "company_fixture.h"
#include "maintenance/maintenance_dialog.h"
#include "maintenance/utilities.h"
#include "maintenance/backup.h"
#include "maintenance/rebuild.h"
#include "platform/qt_prompts.h"
#include "session/program.h"
#include "platform/paths.h"
#include "session/sql.h"

namespace fs = std::filesystem;

namespace talmero::test {
namespace {

// Each test starts from a company database with accounts '60' and '6011101' in vkt_plan and two
// voucher lines on '6011101'. One line has month '03' and debe 1000, the other month '14' and debe
// 1. The Procesar test expects only the first line to survive, with its 1000 appearing in debe03
// of '60' and in debed03 of '6011101'.
class MaintenanceDialogTest : public CompanyFolderTest {
 protected:
  void SetUp() override {
    CompanyFolderTest::SetUp();
    // The database that makeCompany returns becomes the session connection, so the INSERTs below
    // and every query in one() go to it.
    S().OCON = makeCompany("ANDINA.mdb");
    S().W_RUTAACC = "C:\\KR520\\ANDINA.mdb";
    S().NOMCIA = "Comercial Andina";
    S().OCON->execute("INSERT INTO vkt_plan (cuenta, bd) VALUES ('60', '1'), ('6011101', '3')");
    S().OCON->execute(
        "INSERT INTO vkt_vou (mtv, mesv, t, vou, cuenta, debe, moneda, tc) VALUES "
        "('A', '03', '01', 1, '6011101', 1000, 'S', 10000000), ('B', '14', '01', 1, '6011101', 1, 'S', 0)");
  }
  void TearDown() override {
    // The company database is closed before the base fixture tears down its folder.
    closeCompanyDatabase();
    CompanyFolderTest::TearDown();
  }
  // Every query passed here names its single result column "v", and this returns it as an integer.
  int64_t one(const char* sql) { return S().OCON->query(sql)->integer("v"); }
};

TEST_F(MaintenanceDialogTest, ProcesarRebuildsAndClosesCancelarLeavesAlone) {
  {
    app::MaintenanceDialog d;
    EXPECT_EQ(d.objectName(), "SELEIMP96");
    // A zero-delay timer runs the click inside the event loop that exec() starts, so the dialog is
    // already modal when button "176" (Cancelar) is pressed.
    QTimer::singleShot(0, [&d] { d.findChild<QPushButton*>("176")->click(); });
    EXPECT_EQ(d.exec(), QDialog::Rejected);
    EXPECT_FALSE(d.rebuilt());
    // Cancelar leaves both voucher lines in place.
    EXPECT_EQ(one("SELECT COUNT(*) AS v FROM vkt_vou"), 2);
  }
  app::MaintenanceDialog d;
  QTimer::singleShot(0, [&d] {
    auto* b = d.findChild<QPushButton*>("175");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->text(), "&Procesar");
    b->click();
  });
  EXPECT_EQ(d.exec(), QDialog::Accepted);
  // After Procesar, the voucher table drops from 2 lines to 1, and the 1000 from the month '03'
  // line shows up at both account levels.
  EXPECT_TRUE(d.rebuilt());
  EXPECT_TRUE(d.findChild<QPushButton*>("175")->isEnabled()) << "released after the run";
  EXPECT_EQ(one("SELECT COUNT(*) AS v FROM vkt_vou"), 1);
  EXPECT_EQ(one("SELECT debe03 AS v FROM vkt_plan WHERE cuenta = '60'"), 1000);
  EXPECT_EQ(one("SELECT debed03 AS v FROM vkt_plan WHERE cuenta = '6011101'"), 1000);
}

// The year opening and the import end with the dialog, opened by name from the engine.
TEST_F(MaintenanceDialogTest, EngineOpensTheDialogByName) {
  app::QtPrompts qt;
  // The Qt prompts with the registered dialogs become the engine's ui, so ui().dialog opens the
  // real dialog by name; the fixture's prompts are put back right after.
  app::registerDialogs(qt);
  setUi(&qt);
  QTimer::singleShot(0, [] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->objectName(), kMaintenanceDialog);
    d->findChild<QPushButton*>("175")->click();
  });
  const bool rebuilt = ui().dialog(kMaintenanceDialog);
  setUi(&prompts);
  EXPECT_TRUE(rebuilt);
  EXPECT_EQ(one("SELECT debe03 AS v FROM vkt_plan WHERE cuenta = '60'"), 1000);
}

TEST_F(MaintenanceDialogTest, BackupClosesTheMainWindowAfterwards) {
  QMainWindow main;
  main.show();
  // U_BACKUP gets the main window, hides it once the archive is made, and the archive is named
  // from the company name and today's date.
  EXPECT_TRUE(app::U_BACKUP(&main));
  EXPECT_FALSE(main.isVisible());
  EXPECT_TRUE(fs::exists(dir / backupArchiveName(S().NOMCIA, Date::today())));
}

}  // namespace
}  // namespace talmero::test
