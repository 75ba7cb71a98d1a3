/*
 * Routes every prompt through ui(), which returns the object given to setUi or, when none is set,
 * a static ScriptedPrompts. ScriptedPrompts logs each box it is asked to show and answers from
 * queues filled beforehand. yesNo, noYes and choose take from one shared answers queue in call
 * order.
 */
#include "platform/prompts.h"

namespace talmero {

namespace {
ScriptedPrompts& quietDefault() {
  static ScriptedPrompts p;
  return p;
}
Prompts* g_ui = nullptr;
}  // namespace

Prompts& ui() { return g_ui ? *g_ui : quietDefault(); }
// The pointer is not owned; passing nullptr returns to the default.
void setUi(Prompts* p) { g_ui = p; }

bool ScriptedPrompts::yesNo(const std::string& t, const std::string& ti) {
  add(BoxKind::YesNo, ti, t);
  // An empty queue gives each box its default: yes here, no for noYes, option 1 for choose (0 with
  // no options), the initial text for getValue, and false for dialog.
  if (answers.empty()) return true;
  int a = answers.front();
  answers.pop_front();
  return a != 0;
}

bool ScriptedPrompts::noYes(const std::string& t, const std::string& ti) {
  add(BoxKind::NoYes, ti, t);
  if (answers.empty()) return false;
  int a = answers.front();
  answers.pop_front();
  return a != 0;
}

int ScriptedPrompts::choose(const std::string& t, const std::vector<std::string>& o, const std::string& ti) {
  add(BoxKind::Choice, ti, t);
  if (answers.empty()) return o.empty() ? 0 : 1;
  int a = answers.front();
  answers.pop_front();
  return a;
}

std::optional<std::string> ScriptedPrompts::getValue(const std::string& t, const std::string& ti,
                                                     const std::string& init, int) {
  add(BoxKind::Value, ti, t);
  if (values.empty()) return init;
  auto v = values.front();
  values.pop_front();
  return v;
}

bool ScriptedPrompts::dialog(const std::string& name) {
  add(BoxKind::Dialog, name, name);
  if (dialogAnswers.empty()) return false;
  bool a = dialogAnswers.front();
  dialogAnswers.pop_front();
  return a;
}

std::vector<ScriptedPrompts::Entry> ScriptedPrompts::of(BoxKind k) const {
  std::vector<Entry> r;
  for (const auto& e : log)
    if (e.kind == k) r.push_back(e);
  return r;
}

bool ScriptedPrompts::saw(const std::string& part) const {
  for (const auto& e : log)
    if (e.text.find(part) != std::string::npos || e.title.find(part) != std::string::npos) return true;
  return false;
}

std::string ScriptedPrompts::texts() const {
  if (log.empty()) return "(ninguno)";
  std::string all;
  for (const auto& e : log) all += (all.empty() ? "" : "\n") + e.text;
  return all;
}

}  // namespace talmero
