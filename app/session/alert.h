#pragma once
// ALERT: a modal box with the warning icon, a read-only text and one button per option.
// Answers the number (from 1) of the button pressed, 0 when the box is closed otherwise (Esc).
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <vector>

namespace talmero::app {

// Default options: one button "&OK"; default title "Attention".
int ALERT(const QString& message, const QStringList& options = {},
          const QString& title = QStringLiteral("Attention"));

// The geometry of an ALERT box, in pixels.
struct AlertLayout {
  QString text;                 // the message wrapped at 254 characters, lines joined by CR LF
  int lines = 0;
  int charHeight = 0;
  QRect textBox;                // top 25, left 70
  bool vScroll = false, hScroll = false;
  QRect icon;                   // 32 x 32 at top 20, left 18
  int width = 0, height = 0;    // the box
  int buttonWidth = 0, buttonHeight = 0, buttonTop = 0;
  std::vector<int> buttonLefts;
};

// The font of ALERT ("Segoe UI LIGHT", 15 pixels high; Qt falls back to an installed font).
QFont alertFont();
// Computes the layout of a box for the message, options and title in the given font.
AlertLayout alertLayout(const QString& message, const QStringList& options, const QString& title,
                        const QFont& font = alertFont());
// Wraps a message at `width` characters (existing line breaks kept, trailing blanks dropped).
QStringList alertWrap(const QString& message, int width = 254);

}  // namespace talmero::app
