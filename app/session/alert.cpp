#include "session/alert.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollArea>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <cmath>

#include "platform/style.h"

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

// Breaks each line wider than `width` pixels at its last blank that fits; a longer word is cut.
static QStringList wrapToPixels(const QStringList& lines, const QFontMetrics& fm, int width) {
  QStringList out;
  for (QString rest : lines) {
    while (fm.horizontalAdvance(rest) > width) {
      int fit = 1;
      while (fit < rest.size() && fm.horizontalAdvance(rest.left(fit + 1)) <= width) ++fit;
      int cut = rest.lastIndexOf(' ', fit);
      if (cut <= 0) cut = fit;
      QString head = rest.left(cut);
      while (head.endsWith(' ')) head.chop(1);
      out << head;
      rest = rest.mid(cut);
      while (rest.startsWith(' ')) rest.remove(0, 1);
    }
    out << rest;
  }
  return out;
}

static QString withoutMnemonic(QString s) {
  s.replace("&&", "\x01");
  s.remove('&');
  s.replace("\x01", "&");
  return s;
}

int alertMaxHeight() { return std::min(700, screenRoom().height() - 68); }

AlertLayout alertLayout(const QString& message, const QStringList& options, const QString& title,
                        const QFont& font, int maxHeight) {
  AlertLayout L;
  QFontMetrics fm(font);
  QStringList lines = wrapToPixels(alertWrap(message), fm, kAlertTextWidth);
  L.text = lines.join("\r\n");
  L.lines = lines.size();
  L.charHeight = fm.height();
  // The whole text as a label shows it, with a little room around it.
  const QRect br = fm.boundingRect(QRect(0, 0, 100000, 100000), Qt::AlignLeft | Qt::AlignTop, lines.join('\n'));
  int tw = std::max(br.width(), 1) + 10;
  int th = std::max(br.height(), fm.height()) + 4;
  const int buttonHeight = static_cast<int>(std::lround(1.7 * L.charHeight));
  // Box height = button height + buttons' top (text + 50) + 50.
  const int room = maxHeight - buttonHeight - 100;
  if (th > room) {
    th = std::max(room, 3 * fm.height());
    L.vScroll = true;
    tw += QApplication::style() ? QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 4 : 20;
  }
  L.textBox = QRect(70, 25, tw, th);
  L.icon = QRect(18, 20, 32, 32);

  QStringList opts = options.isEmpty() ? QStringList{"&OK"} : options;
  int W = std::max(tw + 80, fm.horizontalAdvance(title) + 80);
  int B = 100;
  for (const QString& o : opts) B = std::max(B, fm.horizontalAdvance(withoutMnemonic(o)) + 50);
  int n = opts.size();
  L.buttonWidth = B;
  L.buttonHeight = buttonHeight;
  L.buttonTop = std::max(th, 20) + 50;
  if (n * B + (n + 2) * 7 > W) W = n * B + (n + 2) * 7 + 10;
  int left = (W - n * B - (n + 14)) / 2;
  for (int i = 0; i < n; ++i) {
    L.buttonLefts.push_back(left);
    left += B + 7;
  }
  L.width = W;
  L.height = buttonHeight + L.buttonTop + 50;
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

  // The text as plain text on the box's background; a text taller than the screen scrolls.
  auto* text = new QLabel(QString(L.text).replace("\r\n", "\n"));
  text->setObjectName("text");
  text->setTextFormat(Qt::PlainText);
  text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  text->setTextInteractionFlags(Qt::NoTextInteraction);
  if (L.vScroll) {
    auto* scroll = new QScrollArea(&box);
    scroll->setObjectName("scroll");
    scroll->setGeometry(L.textBox);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(text);
    text->resize(text->sizeHint());
  } else {
    text->setParent(&box);
    text->setGeometry(L.textBox);
  }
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
  box.move(screenRoom(box).center() - QPoint(L.width / 2, L.height / 2));
  box.exec();
  return result;
}

}  // namespace talmero::app
