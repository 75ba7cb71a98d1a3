// ALERT: results, box geometry; BLOQUEA/DESBLOQUEA.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <functional>

#include "session/alert.h"
#include "session/dialog_lock.h"

using namespace talmero::app;

namespace {
// Runs `act` on the modal box once it is shown.
void whenModal(std::function<void(QWidget*)> act) {
  QTimer::singleShot(0, [act] {
    QWidget* w = QApplication::activeModalWidget();
    ASSERT_NE(w, nullptr);
    act(w);
  });
}
}  // namespace

TEST(Alert, FirstButtonAnswersOneEscAnswersZero) {
  QString title, caption;
  whenModal([&](QWidget* box) {
    title = box->windowTitle();
    auto* b = box->findChild<QPushButton*>("button1");
    ASSERT_NE(b, nullptr);
    caption = b->text();
    EXPECT_TRUE(b->hasFocus() || b->isDefault());
    b->click();
  });
  EXPECT_EQ(ALERT("Proceso Terminado"), 1);
  EXPECT_EQ(title, "Attention");
  EXPECT_EQ(caption, "&OK");

  whenModal([](QWidget* box) { QTest::keyClick(box, Qt::Key_Escape); });
  EXPECT_EQ(ALERT("Proceso Terminado"), 0);

  whenModal([](QWidget* box) { box->findChild<QPushButton*>("button2")->click(); });
  EXPECT_EQ(ALERT("Tipo de Formato", {"UNO", "DOS"}, "Formato"), 2);
}

TEST(Alert, EnterPressesTheFirstButton) {
  whenModal([](QWidget* box) { QTest::keyClick(box->findChild<QPushButton*>("button1"), Qt::Key_Return); });
  EXPECT_EQ(ALERT("Elija", {"Analítico", "Resumen"}), 1);
}

TEST(AlertLayout, ShortOptionsGetHundredPixelButtonsSevenApart) {
  AlertLayout L = alertLayout("Elija el listado", {"A", "B", "C"}, "Attention");
  ASSERT_EQ(L.buttonLefts.size(), 3u);
  EXPECT_EQ(L.buttonWidth, 100);
  EXPECT_EQ(L.buttonLefts[1] - L.buttonLefts[0], 107);
  EXPECT_EQ(L.buttonLefts[2] - L.buttonLefts[1], 107);
  // Three buttons do not fit a short text: the box widens to n*B + (n+2)*7 + 10.
  EXPECT_EQ(L.width, 3 * 100 + 5 * 7 + 10);
  EXPECT_EQ(L.buttonLefts[0], (L.width - 300 - 17) / 2);
  EXPECT_EQ(L.buttonTop, std::max(L.textBox.height(), 20) + 50);
  EXPECT_EQ(L.textBox.topLeft(), QPoint(70, 25));
  EXPECT_EQ(L.icon, QRect(18, 20, 32, 32));
}

TEST(AlertLayout, SizesFollowTheTextAndTitle) {
  QFontMetrics fm(alertFont());
  AlertLayout one = alertLayout("Proceso Terminado", {}, "Attention");
  EXPECT_EQ(one.lines, 1);
  EXPECT_EQ(one.textBox.width(), fm.horizontalAdvance("Proceso Terminado") + 10);
  EXPECT_EQ(one.textBox.height(), fm.height());
  EXPECT_EQ(one.width, std::max(one.textBox.width() + 80, fm.horizontalAdvance("Attention") + 80));
  EXPECT_EQ(one.height, static_cast<int>(std::lround(1.7 * fm.height())) + one.buttonTop + 50);
  EXPECT_FALSE(one.vScroll);

  // A long title widens the box.
  QString longTitle(60, 'W');
  EXPECT_EQ(alertLayout("x", {}, longTitle).width, fm.horizontalAdvance(longTitle) + 80);

  // A caption wider than 50 pixels less than 100 widens every button.
  QString wide = "Un texto de botón bastante largo";
  EXPECT_EQ(alertLayout("x", {wide, "B"}, "T").buttonWidth, fm.horizontalAdvance(wide) + 50);
}

TEST(AlertLayout, LongTextsAreCutWithScrollBars) {
  QStringList lines;
  for (int i = 1; i <= 30; ++i) lines << QString("Línea %1").arg(i);
  AlertLayout tall = alertLayout(lines.join("\n"), {}, "Attention");
  EXPECT_EQ(tall.lines, 30);
  EXPECT_EQ(tall.textBox.height(), 400);
  EXPECT_TRUE(tall.vScroll);
  EXPECT_FALSE(tall.hScroll);

  // Wider than 500: both scroll bars, and at least 100 high.
  AlertLayout wide = alertLayout(QString(200, 'M'), {}, "Attention");
  EXPECT_EQ(wide.textBox.width(), 500);
  EXPECT_TRUE(wide.vScroll && wide.hScroll);
  EXPECT_EQ(wide.textBox.height(), 100);
}

TEST(AlertLayout, WrapsAt254CharactersKeepingLineBreaks) {
  QString words;
  for (int i = 0; i < 60; ++i) words += "palabra ";  // 480 characters
  QStringList w = alertWrap(words + "\r\nfin   ");
  ASSERT_GE(w.size(), 3);
  for (const QString& l : w) {
    EXPECT_LE(l.size(), 254);
    EXPECT_FALSE(l.endsWith(' '));
  }
  EXPECT_EQ(w.last(), "fin");
  EXPECT_TRUE(alertLayout(words, {}, "T").text.contains("\r\n"));
}

TEST(Alert, ShownBoxHasTheComputedGeometry) {
  QStringList lines;
  for (int i = 1; i <= 30; ++i) lines << QString("Línea %1").arg(i);
  AlertLayout L = alertLayout(lines.join("\n"), {"Sí", "No"}, "Cierre");
  QRect text, b2;
  QSize size;
  Qt::ScrollBarPolicy vs = Qt::ScrollBarAsNeeded;
  whenModal([&](QWidget* box) {
    size = box->size();
    auto* t = box->findChild<QPlainTextEdit*>("text");
    text = t->geometry();
    vs = t->verticalScrollBarPolicy();
    EXPECT_TRUE(t->isReadOnly());
    b2 = box->findChild<QPushButton*>("button2")->geometry();
    QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(ALERT(lines.join("\n"), {"Sí", "No"}, "Cierre"), 0);
  EXPECT_EQ(size, QSize(L.width, L.height));
  EXPECT_EQ(text, L.textBox);
  EXPECT_EQ(vs, Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(b2, QRect(L.buttonLefts[1], L.buttonTop, L.buttonWidth, L.buttonHeight));
}

TEST(DialogLock, LockedDialogRefusesToCloseUntilReleased) {
  QDialog d;
  auto* edit = new QLineEdit(&d);
  auto* ok = new QPushButton("Procesar", &d);
  d.show();
  BLOQUEA(&d);
  EXPECT_FALSE(edit->isEnabled());
  EXPECT_FALSE(ok->isEnabled());
  EXPECT_FALSE(d.close());
  QTest::keyClick(&d, Qt::Key_Escape);
  EXPECT_TRUE(d.isVisible());
  DESBLOQUEA(&d);
  EXPECT_TRUE(edit->isEnabled());
  EXPECT_TRUE(ok->isEnabled());
  EXPECT_TRUE(d.close());
}
