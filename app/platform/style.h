#pragma once
// The program's widget style: the platform's own, with drop-down lists that open below
// their field instead of centred on the current item, and dialogs as wide as their title.
#include <QRect>
#include <QtGlobal>

class QDialog;
class QWidget;

namespace talmero::app {

// The screen's room for the windows of `w` (the available part of its screen; 1366 x 768 when
// there is no screen). The one place that reads it; without a widget, the primary screen's.
QRect screenRoom(const QWidget& w);
QRect screenRoom();
// The tallest a window of `w` opens: the screen's room less a title bar and a taskbar (at
// least 200 pixels).
int openingHeight(const QWidget& w);
// Sets the style on the running application; call once after it is created. It installs
// installKeyboardBack too.
void installProgramStyle();
// A window that closes (a dialog, a list window) brings the window it opened to the front
// with the keyboard; when it opened none, it gives the keyboard back to the window it was
// opened over if no window is left active (for a box raised while no window was active, to
// the window shown last before it that is still on screen).
void installKeyboardBack();
// How many times a window of the program has shown so far (with installKeyboardBack).
quint64 windowShows();
// Brings the window shown last, after `since` windows had shown, to the front with the
// keyboard, unless a modal dialog waits. False when no window shown since is on screen.
bool bringForwardShownSince(quint64 since);
// The width a window's title bar needs to show its title whole.
int titleWidth(const QWidget& w);
// Widens a dialog narrower than its title (within the screen).
void fitTitle(QDialog& d);

}  // namespace talmero::app
