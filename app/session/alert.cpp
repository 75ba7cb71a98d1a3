#include "session/alert.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <algorithm>
#include <cmath>

namespace talmero::app {

QFont alertFont() {
  QFont f("Segoe UI LIGHT");
  f.setPixelSize(15);
  return f;
}

QStringList alertWrap(const QString& message, int width) {
  QStringList out;
  QString text = message;
  text.replace("\r\n", "\n");
  text.replace('\r', '\n');
  for (const QString& para : text.split('\n')) {
    QString rest = para;
    while (rest.size() > width) {
      // Break at the last blank within the width; a word longer than the width is cut.
      int cut = rest.lastIndexOf(' ', width);
      if (cut <= 0) cut = width;
      out << rest.left(cut);
      rest = rest.mid(cut);
      while (rest.startsWith(' ')) rest.remove(0, 1);
    }
    out << rest;
  }
  for (QString& l : out) {
    int n = l.size();
    while (n > 0 && l[n - 1] == ' ') --n;
    l.truncate(n);
  }
  return out;
}

static QString withoutMnemonic(QString s) {
  s.replace("&&", "\x01");
  s.remove('&');
  s.replace("\x01", "&");
  return s;
}

AlertLayout alertLayout(const QString& message, const QStringList& options, const QString& title,
                        const QFont& font) {
  AlertLayout L;
  QFontMetrics fm(font);
  QStringList lines = alertWrap(message);
  L.text = lines.join("\r\n");
  L.lines = lines.size();
  L.charHeight = fm.height();
  int widest = 0;
  for (const QString& l : lines) widest = std::max(widest, fm.horizontalAdvance(l));
  int tw = widest + 10;
  int th = L.lines * L.charHeight;
  if (th > 400) {
    th = 400;
    L.vScroll = true;
  }
  if (tw > 500) {
    tw = 500;
    L.vScroll = L.hScroll = true;
  }
  if ((L.vScroll || L.hScroll) && th < 100) th = 100;
  L.textBox = QRect(70, 25, tw, th);
  L.icon = QRect(18, 20, 32, 32);

  QStringList opts = options.isEmpty() ? QStringList{"&OK"} : options;
  int W = std::max(tw + 80, fm.horizontalAdvance(title) + 80);
  int B = 100;
  for (const QString& o : opts) B = std::max(B, fm.horizontalAdvance(withoutMnemonic(o)) + 50);
  int n = opts.size();
  L.buttonWidth = B;
  L.buttonHeight = static_cast<int>(std::lround(1.7 * L.charHeight));
  L.buttonTop = std::max(th, 20) + 50;
  if (n * B + (n + 2) * 7 > W) W = n * B + (n + 2) * 7 + 10;
  int left = (W - n * B - (n + 14)) / 2;
  for (int i = 0; i < n; ++i) {
    L.buttonLefts.push_back(left);
    left += B + 7;
  }
  L.width = W;
  L.height = static_cast<int>(std::lround(1.7 * L.charHeight)) + L.buttonTop + 50;
  return L;
}

int ALERT(const QString& message, const QStringList& options, const QString& title) {
  QStringList opts = options.isEmpty() ? QStringList{"&OK"} : options;
  QString caption = title;
  QFont font = alertFont();
  AlertLayout L = alertLayout(message, opts, caption, font);

  QDialog box(QApplication::activeWindow());
  box.setObjectName("ALERT");
  box.setWindowTitle(caption);
  box.setModal(true);
  box.setFont(font);
  box.resize(L.width, L.height);

  auto* icon = new QLabel(&box);
  icon->setObjectName("icon");
  icon->setGeometry(L.icon);
  icon->setPixmap(box.style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));

  auto* text = new QPlainTextEdit(&box);
  text->setObjectName("text");
  text->setGeometry(L.textBox);
  text->setPlainText(L.text);
  text->setReadOnly(true);
  text->setTextInteractionFlags(Qt::NoTextInteraction);
  text->setFocusPolicy(Qt::NoFocus);
  text->setFrameShape(QFrame::Box);
  text->setLineWrapMode(QPlainTextEdit::NoWrap);
  text->setVerticalScrollBarPolicy(L.vScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  text->setHorizontalScrollBarPolicy(L.hScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  QPalette pal = text->palette();
  pal.setColor(QPalette::Base, box.palette().color(QPalette::Button));
  text->setPalette(pal);
  text->setLineWidth(1);
  text->document()->setDocumentMargin(1);

  int result = 0;
  QPushButton* first = nullptr;
  for (int i = 0; i < opts.size(); ++i) {
    auto* b = new QPushButton(opts[i], &box);
    b->setObjectName(QString("button%1").arg(i + 1));
    b->setGeometry(L.buttonLefts[i], L.buttonTop, L.buttonWidth, L.buttonHeight);
    b->setAutoDefault(true);
    QObject::connect(b, &QPushButton::clicked, &box, [&result, &box, i] {
      result = i + 1;
      box.accept();
    });
    if (!first) first = b;
  }
  if (first) {
    first->setDefault(true);
    first->setFocus();
  }
  if (QScreen* sc = QGuiApplication::primaryScreen()) {
    QRect g = sc->availableGeometry();
    box.move(g.center() - QPoint(L.width / 2, L.height / 2));
  }
  box.exec();
  return result;
}

}  // namespace talmero::app
