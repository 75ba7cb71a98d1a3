/*
 * Implements Desktop over an XCB connection of its own: it interns the EWMH atoms, makes a 1×1
 * probe window that is never mapped, and decides once whether a window manager runs. Queries then
 * take one of two paths. With a window manager they read the root's _NET_ACTIVE_WINDOW and
 * _NET_CLIENT_LIST_STACKING properties; without one they read the X input focus and the root's
 * mapped children. Keys go out through a child xdotool process that is waited for, so each step
 * ends only after its keys have been sent.
 */
#include "desktop.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>

extern char** environ;

namespace talmero::test {

namespace {

// XCB replies are malloc'd buffers that the caller must free, so this unique_ptr releases them
// with std::free.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Runs xdotool with `args` and waits for it; fails the test when it does not succeed.
void xdotool(std::vector<std::string> args) {
  // Putting "xdotool" first as argv[0] makes args[1] the subcommand ("key" or "type") that the
  // failure message names.
  args.insert(args.begin(), "xdotool");
  std::vector<char*> argv;
  // The argv pointers point into the strings in args, which stay alive until the spawn and wait
  // are over.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) != 0) {
    ADD_FAILURE() << "xdotool could not be started";
    return;
  }
  int status = 0;
  // Waiting for the child means every key has been sent before the caller checks the screen.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ADD_FAILURE() << "xdotool " << args[1] << " failed";
}

}  // namespace

Desktop::Desktop() {
  c_ = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c_)) {
    ADD_FAILURE() << "no X display";
    return;
  }
  root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
  active_ = atom("_NET_ACTIVE_WINDOW");
  stacking_ = atom("_NET_CLIENT_LIST_STACKING");
  name_ = atom("_NET_WM_NAME");
  utf8_ = atom("UTF8_STRING");
  extents_ = atom("_NET_FRAME_EXTENTS");
  requestExtents_ = atom("_NET_REQUEST_FRAME_EXTENTS");
  check_ = atom("_NET_SUPPORTING_WM_CHECK");
  // The probe listens for property changes so that wmRoundTrip can see _NET_FRAME_EXTENTS being
  // set on it.
  probe_ = xcb_generate_id(c_);
  const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, probe_, root_, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
  xcb_flush(c_);
  // This is decided once, so a window manager that starts after construction is not noticed.
  bare_ = !managed();
}

Desktop::~Desktop() {
  if (c_) xcb_disconnect(c_);
}

xcb_atom_t Desktop::atom(const char* name) {
  Reply<xcb_intern_atom_reply_t> r(
      xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr),
      &std::free);
  // A failed reply gives XCB_ATOM_NONE.
  return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// At most 1024 32-bit items are read, so only the first 1024 windows of the list are seen.
std::vector<xcb_window_t> Desktop::windows(xcb_atom_t property) {
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, root_, property, XCB_ATOM_WINDOW, 0, 1024), nullptr),
      &std::free);
  // A missing property, or one not made of 32-bit items, counts as an empty list.
  if (!r || r->format != 32) return {};
  auto* w = static_cast<xcb_window_t*>(xcb_get_property_value(r.get()));
  // The value length is in bytes, so 12 bytes give 3 windows.
  return {w, w + xcb_get_property_value_length(r.get()) / 4};
}

std::string Desktop::title(xcb_window_t w) {
  Reply<xcb_get_property_reply_t> r(
      xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, name_, utf8_, 0, 1024), nullptr), &std::free);
  // A window without a UTF8_STRING _NET_WM_NAME yields an empty value, so it reads as untitled.
  if (!r) return "";
  return {static_cast<const char*>(xcb_get_property_value(r.get())),
          static_cast<size_t>(xcb_get_property_value_length(r.get()))};
}

bool Desktop::managed() { return !windows(check_).empty(); }

xcb_window_t Desktop::topLevel(xcb_window_t w) {
  // The loop climbs parents until it reaches a child of the root. For example, focus on a widget
  // inside window W, whose parent is the root, gives W.
  while (w != XCB_WINDOW_NONE && w != root_) {
    Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c_, xcb_query_tree(c_, w), nullptr), &std::free);
    // A window destroyed during the walk yields none.
    if (!t) return XCB_WINDOW_NONE;
    if (t->parent == root_) return w;
    w = t->parent;
  }
  return XCB_WINDOW_NONE;
}

std::string Desktop::activeTitle() {
  if (bare_) {
    Reply<xcb_get_input_focus_reply_t> f(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr),
                                         &std::free);
    // PointerRoot (1) and the root itself are no window of anyone's.
    const xcb_window_t w = f && f->focus > 1 ? topLevel(f->focus) : xcb_window_t{XCB_WINDOW_NONE};
    return w == XCB_WINDOW_NONE ? "" : title(w);
  }
  const auto w = windows(active_);
  // Only the first item of _NET_ACTIVE_WINDOW counts; none means no active window.
  return w.empty() || w[0] == XCB_WINDOW_NONE ? "" : title(w[0]);
}

std::vector<std::string> Desktop::stacking() {
  std::vector<std::string> titles;
  if (bare_) {
    Reply<xcb_query_tree_reply_t> t(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr), &std::free);
    if (!t) return titles;
    const xcb_window_t* w = xcb_query_tree_children(t.get());
    // QueryTree lists the children from bottom to top; unmapped windows such as the probe are
    // skipped.
    for (int i = 0; i < xcb_query_tree_children_length(t.get()); ++i) {
      Reply<xcb_get_window_attributes_reply_t> a(
          xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, w[i]), nullptr), &std::free);
      if (a && a->map_state == XCB_MAP_STATE_VIEWABLE) titles.push_back(title(w[i]));
    }
    return titles;
  }
  for (xcb_window_t w : windows(stacking_)) titles.push_back(title(w));
  return titles;
}

bool Desktop::wmRoundTrip() {
  if (bare_) {
    // Waiting for any reply means the server has handled every request sent before it.
    std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    return true;
  }
  while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) std::free(e);  // answers to earlier trips
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = probe_;
  m.type = requestExtents_;
  // The substructure-redirect mask on the root is what makes the window manager receive the
  // request.
  xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&m));
  xcb_flush(c_);
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (std::chrono::steady_clock::now() < end) {
    while (xcb_generic_event_t* e = xcb_poll_for_event(c_)) {
      // Masking with 0x7f clears the bit that marks events sent with SendEvent.
      const bool answer = (e->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                          reinterpret_cast<xcb_property_notify_event_t*>(e)->atom == extents_;
      std::free(e);
      if (answer) return true;
    }
    pollfd p{xcb_get_file_descriptor(c_), POLLIN, 0};
    // Each wait lasts at most 50 ms, so the 5 s limit is checked often.
    poll(&p, 1, 50);
  }
  return false;
}

void Desktop::showOther(const std::string& title) {
  other_ = xcb_generate_id(c_);
  xcb_create_window(c_, XCB_COPY_FROM_PARENT, other_, root_, 0, 0, 800, 600, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                    XCB_COPY_FROM_PARENT, 0, nullptr);
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, other_, name_, utf8_, 8, static_cast<uint32_t>(title.size()),
                      title.data());
  // Both title properties are set, but title() reads only _NET_WM_NAME.
  xcb_change_property(c_, XCB_PROP_MODE_REPLACE, other_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      static_cast<uint32_t>(title.size()), title.data());
  xcb_map_window(c_, other_);
  activateOther();
}

void Desktop::activateOther() {
  xcb_client_message_event_t m{};
  m.response_type = XCB_CLIENT_MESSAGE;
  m.format = 32;
  m.window = other_;
  m.type = active_;
  m.data.data32[0] = 1;  // asked by the program itself
  xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&m));
  xcb_flush(c_);
}

void Desktop::key(const std::vector<std::string>& keys) {
  // A 20 ms delay between keys gives the program time to handle each key.
  std::vector<std::string> args{"key", "--delay", "20"};
  args.insert(args.end(), keys.begin(), keys.end());
  xdotool(args);
}

void Desktop::type(const std::string& text) { xdotool({"type", "--delay", "20", text}); }

}  // namespace talmero::test
