#pragma once
// The voucher entry window "INGRESO DE VOUCHER" (P_VOU): origin, number and date, the browse
// of the voucher's lines with its running totals, and the buttons of header and line mode.
// Controls carry their numeric ids as objectName.
#include <QDialog>
#include <QElapsedTimer>
#include <QString>
#include <cstdint>
#include <utility>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableView;

namespace talmero::app {

class DbfTableModel;

class VoucherWindow : public QDialog {
 public:
  explicit VoucherWindow(QWidget* parent = nullptr);
  ~VoucherWindow() override;

  // Redraws the browse and the six totals from the work copy and the running totals.
  void refresh();
  // Header mode (false) or line mode (true).
  void setLineMode(bool lineMode);
  bool lineMode() const { return lineMode_; }

  // The actions of the buttons (tests call them through the buttons).
  void startEntry();
  void newLine();
  void editLine();
  void deleteLine();
  void finish();
  void print();

 protected:
  bool eventFilter(QObject* o, QEvent* e) override;
  void reject() override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // The number proposal for the chosen origin.
  void propose();
  void originLeft();
  void numberLeft();
  // Runs what leaving the origin and the number would, where it has not run for what is shown.
  void syncHeader();
  void originKey(const QString& typed);
  void updateStart();
  void showHeader();
  // Positions the work copy on the browse's current row; false when there is none.
  bool positionOnCurrent();
  void runLineDialog(bool newLine);
  // Widens the browse's columns by the browses' rule; true when a column already fitted grew.
  bool fitColumns();
  // The width that shows the browse's columns and the bar, within the screen.
  int wantedWidth() const;

  QComboBox* origin_ = nullptr;
  QSpinBox* number_ = nullptr;
  QLineEdit* date_ = nullptr;
  QTableView* browse_ = nullptr;
  DbfTableModel* model_ = nullptr;
  QLineEdit* totals_[6] = {};  // 171, 172, 173, 174, 180, 182
  QLabel* message_ = nullptr;
  QPushButton *start_ = nullptr, *close_ = nullptr, *newLine_ = nullptr, *delete_ = nullptr,
              *wizard_ = nullptr, *print_ = nullptr, *copy_ = nullptr, *finish_ = nullptr;
  bool lineMode_ = false;
  bool busy_ = false;  // the line dialog is open: the window refuses to close
  bool opened_ = false;
  std::vector<int> fitted_;  // the widths fitColumns set
  int proposedFor_ = -1;                   // the origin of the last proposal
  std::pair<int, int64_t> loaded_{-1, -1};  // origin and number of the voucher last loaded
  QString originCode_;                     // the origin code typed so far
  QElapsedTimer originTyping_;
};

// The entry function of the menu entry "&Voucher" and the first bar button.
void P_VOU();

}  // namespace talmero::app
