#pragma once
// The main menu: its table of entries with the rights gates, the registry of entry
// functions ("P_VOU", "R_LDT", "C_SPLAN" ...) and the builder of the Qt menu bar.
// An entry whose function nobody has registered stays in the menu, disabled.
#include <functional>
#include <string>
#include <vector>

class QMenuBar;

namespace talmero::app {

// A rights gate: granted when any of the positions (1-based) of W_DATOS is "S";
// no positions = always.
struct Gate {
  std::vector<int> any;
  bool granted(const std::string& datos) const;
};

struct MenuItem {
  enum Kind { Entry, Separator, Submenu };
  Kind kind = Entry;
  std::string caption;   // exact caption with its "&" mnemonic and trailing blanks
  std::string status;    // status text shown in the message bar
  std::string function;  // entry function name, without arguments ("A_PFB1", "U_TRAB")
  Gate built;            // the entry exists at all
  Gate enabled;          // evaluated each time its pull-down opens
  std::vector<MenuItem> items;  // submenu entries
};

struct TopMenu {
  std::string caption;
  Gate built;
  std::vector<MenuItem> items;
};

// The whole menu, left to right.
const std::vector<TopMenu>& menuTable();

// Entry functions. Registering a name enables every menu entry and bar button that runs it.
using EntryFn = std::function<void()>;
void registerEntry(const std::string& function, EntryFn fn);
void unregisterEntry(const std::string& function);
bool hasEntry(const std::string& function);
// Runs a registered entry function; false when none is registered under the name.
bool runEntry(const std::string& function);

// BUILDMENUPP: fills the menu bar from the table and the rights of the session.
// Every QAction carries its function name in the property "function".
void BUILDMENUPP(QMenuBar* bar);

}  // namespace talmero::app
