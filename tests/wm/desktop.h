#pragma once
// The X display as a person at it sees it, from a thread of its own: which window the window
// manager has made active, the order in which it stacks the windows, and a keyboard whose keys
// reach whatever window has the X input focus (XTEST, through xdotool). On a display without
// a window manager the active window is the one holding the X input focus, and the stack is
// the order of the mapped windows on the screen.
#include <xcb/xcb.h>

#include <string>
#include <vector>

namespace talmero::test {

class Desktop {
 public:
  Desktop();  // connects to $DISPLAY; fails the test when it cannot
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  // The title of the window the window manager names active ("" when none); without a window
  // manager, of the window that holds the X input focus.
  std::string activeTitle();
  // The titles of the managed windows, from the bottom of the stack to the top.
  std::vector<std::string> stacking();
  // Presses keys as xdotool names them ("alt+i", "Return", "Down"), one after the other.
  void key(const std::vector<std::string>& keys);
  // Types a text on the keyboard.
  void type(const std::string& text);
  // Waits (bounded) until the window manager has handled every request made before the call:
  // it answers a request for a window's frame, in turn with everything else it was sent.
  // Without a window manager, until the X server has.
  bool wmRoundTrip();
  // Whether a window manager runs on the display.
  bool managed();
  // A window of another program (this connection's own) titled `title`, shown and asked to be
  // active as a program asks for its main window.
  void showOther(const std::string& title);
  // Asks again for that window to be active, as its program does.
  void activateOther();

 private:
  xcb_atom_t atom(const char* name);
  std::string title(xcb_window_t w);
  std::vector<xcb_window_t> windows(xcb_atom_t property);
  // The window on the screen (a child of the root) that holds `w`; none for the root.
  xcb_window_t topLevel(xcb_window_t w);

  xcb_connection_t* c_ = nullptr;
  xcb_window_t root_ = 0;
  xcb_window_t probe_ = 0;  // an unmapped window of our own, for the round trip
  xcb_window_t other_ = 0;  // another program's window (showOther)
  bool bare_ = false;  // no window manager
  xcb_atom_t active_, stacking_, name_, utf8_, extents_, requestExtents_, check_;
};

}  // namespace talmero::test
