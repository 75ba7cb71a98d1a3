/*
 * Shows the month-end confirmation and runs the two processes behind it. P_ACME closes the dialog
 * first and runs the revaluation afterwards under the wait cursor; P_TRA hands the transfers to
 * the dialog, whose accept locks it and runs them while it stays shown. The process closes the
 * dialog through finish, or accept does so itself when the dialog is still visible after the
 * process returns.
 */
#include "processes/monthend_dialog.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/qt_prompts.h"
#include "platform/text.h"
#include "processes/monthend.h"
#include "processes/revaluation.h"
#include "processes/transfers.h"
#include "session/dialog_buttons.h"
#include "session/dialog_lock.h"
#include "session/session.h"

namespace talmero::app {

MonthEndDialog::MonthEndDialog(const QString& title, const QString& notice, QWidget* parent) : QDialog(parent) {
  setObjectName("SELEIMP95");
  setModal(true);
  setWindowTitle(title);
  auto* body = new QVBoxLayout;
  auto* heading = new QLabel(title.toUpper(), this);
  QFont f = heading->font();
  f.setBold(true);
  heading->setFont(f);
  heading->setAlignment(Qt::AlignCenter);
  // The accent of a capital ("Ó") reaches above the font's ascent: room for it over the line.
  const QFontMetrics fm(f);
  // tightBoundingRect's top is negative above the baseline: a heading reaching 14 pixels up over
  // an ascent of 12 gets a top margin of 2; one within the ascent gets 0.
  heading->setContentsMargins(0, std::max(0, -fm.tightBoundingRect(heading->text()).top() - fm.ascent()), 0, 0);
  body->addWidget(heading);
  auto* text = new QLabel(notice, this);
  text->setWordWrap(true);
  text->setMinimumWidth(360);
  body->addWidget(text);
  addAcceptCancel(this, body, "Seleccionar");
}

void MonthEndDialog::accept() {
  if (!process_) {
    QDialog::accept();
    return;
  }
  BLOQUEA(this);
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // Lets the locked state and the wait cursor show before the process starts.
  QApplication::processEvents();
  process_();
  // A process that has already called finish has hidden the dialog, so it is not finished twice.
  if (isVisible()) finish();
}

void MonthEndDialog::finish() {
  // The cursor is restored only when one is set, so a finish without a preceding accept does not
  // pop a cursor it did not push.
  if (QGuiApplication::overrideCursor()) QGuiApplication::restoreOverrideCursor();
  DESBLOQUEA(this);
  QDialog::accept();
}

namespace {

// The working month, trimmed on the right, followed by the trimmed company name.
QString monthText() { return qs(trimRight(S().MES)) + " " + qs(trim(S().NOMCIA4)); }

}  // namespace

void P_ACME() {
  if (!monthEndProcessAllowed()) return;
  MonthEndDialog d(QStringLiteral("Actualización de Moneda Extranjera"),
                   QStringLiteral("Se generarán los vouchers de diferencia de cambio de %1 a los tipos de cambio "
                                  "de cierre del mes.")
                       .arg(monthText()),
                   QApplication::activeWindow());
  if (d.exec() != QDialog::Accepted) return;
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  // The callback restores the cursor and clears waiting; when it has not run by the time
  // runRevaluation returns, the cursor is restored here instead, so it is restored once either
  // way.
  bool waiting = true;
  runRevaluation([&waiting] {
    QGuiApplication::restoreOverrideCursor();
    waiting = false;
  });
  if (waiting) QGuiApplication::restoreOverrideCursor();
}

void P_TRA() {
  S().WMTV.assign(1, ' ');  // assign(): GCC 12 misreports operator= of a literal (-Wrestrict)
  if (!monthEndProcessAllowed()) return;
  MonthEndDialog d(QStringLiteral("Amarres Automáticos"),
                   QStringLiteral("Se generarán los vouchers de amarres automáticos de %1.").arg(monthText()),
                   QApplication::activeWindow());
  // The transfers' completion calls finish; should it not, accept closes the dialog after the
  // process returns.
  d.setProcess([&d] { runTransfers([&d] { d.finish(); }); });
  d.exec();
}

}  // namespace talmero::app
