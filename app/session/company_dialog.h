#pragma once
// "DatosEmpresa": the company's general data.
#include <QDialog>
#include <functional>
#include <string>
#include <vector>

#include "session/companydata.h"

class QLineEdit;

namespace talmero::app {

class MainWindow;

class CompanyDialog : public QDialog {
  Q_OBJECT
 public:
  explicit CompanyDialog(QWidget* parent = nullptr);
  // The edit of a control id ("187" ...).
  QLineEdit* edit(const char* id) const;
  // The values shown now.
  CompanyData values() const;

 private:
  struct Field {
    const char* id;
    const char* label;
    std::string* var;  // the session variable the edit is bound to
    int width;
    bool upper;
    QLineEdit* edit = nullptr;
  };
  std::vector<Field> fields_;
};

// U_EMP: shows the dialog with the session's values; "Grabar" saves them (ACTEMP) and,
// outside the set-up of a new company, retitles the main window; "Cancelar" restores the
// session values the dialog opened with. Answers whether it was saved.
bool U_EMP(MainWindow* mainWindow = nullptr);

}  // namespace talmero::app
