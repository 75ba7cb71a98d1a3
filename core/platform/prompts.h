#pragma once
// The one way the engine reaches the person at the screen. The Qt program implements it
// with message boxes and dialogs; tests and benchmarks use ScriptedPrompts.
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace talmero {

enum class BoxKind { Info, Warning, Stop, Alert, YesNo, NoYes, Choice, Value, Progress, Dialog };

class Prompts {
 public:
  virtual ~Prompts() = default;
  // Information box (error descriptions, notices).
  virtual void info(const std::string& text, const std::string& title = "") = 0;
  // Warning box; field validation uses the title "Alert".
  virtual void warning(const std::string& text, const std::string& title = "") = 0;
  // Stop box (refusals, failures); an empty title shows "Stop".
  virtual void stop(const std::string& text, const std::string& title = "") = 0;
  // Alert box (process results, statement texts).
  virtual void alert(const std::string& text, const std::string& title = "") = 0;
  // Yes/no question with Yes as default answer.
  virtual bool yesNo(const std::string& text, const std::string& title = "") = 0;
  // Yes/no question with No as default answer (dangerous steps).
  virtual bool noYes(const std::string& text, const std::string& title = "") = 0;
  // ALERT: one button per option; answers the 1-based index, 0 when closed with Esc.
  virtual int choose(const std::string& text, const std::vector<std::string>& options,
                     const std::string& title = "Attention") = 0;
  // One-value prompt; nullopt when cancelled. `length`: the input's length in characters
  // (0: as long as the initial text).
  virtual std::optional<std::string> getValue(const std::string& text, const std::string& title,
                                              const std::string& initial, int length = 0) = 0;
  // Short progress note shown while long work runs (about one second).
  virtual void progress(const std::string& text, const std::string& title = "") = 0;
  // A note without a button that stays for the given seconds ("Archivos Generados").
  virtual void timedNote(const std::string& text, int seconds) { (void)seconds; progress(text); }
  // A modal dialog that an engine routine opens mid-flight (for example "DatosEmpresa");
  // answers true when the dialog was accepted. Unknown names answer false.
  virtual bool dialog(const std::string& name) = 0;
};

// The prompts in force (a ScriptedPrompts answering defaults until the program sets one).
Prompts& ui();
void setUi(Prompts* p);

// Test and benchmark double: records every message and answers questions from a script.
class ScriptedPrompts : public Prompts {
 public:
  struct Entry {
    BoxKind kind;
    std::string title;
    std::string text;
    int seconds = 0;  // how long a timed note stays
  };
  std::vector<Entry> log;
  std::deque<int> answers;                  // yes/no (1/0), choice index
  std::deque<std::optional<std::string>> values;
  std::deque<bool> dialogAnswers;

  void info(const std::string& t, const std::string& ti = "") override { add(BoxKind::Info, ti, t); }
  void warning(const std::string& t, const std::string& ti = "") override { add(BoxKind::Warning, ti, t); }
  void stop(const std::string& t, const std::string& ti = "") override { add(BoxKind::Stop, ti, t); }
  void alert(const std::string& t, const std::string& ti = "") override { add(BoxKind::Alert, ti, t); }
  bool yesNo(const std::string& t, const std::string& ti = "") override;
  bool noYes(const std::string& t, const std::string& ti = "") override;
  int choose(const std::string& t, const std::vector<std::string>& o, const std::string& ti = "Attention") override;
  std::optional<std::string> getValue(const std::string& t, const std::string& ti, const std::string& init,
                                      int length = 0) override;
  void progress(const std::string& t, const std::string& ti = "") override { add(BoxKind::Progress, ti, t); }
  void timedNote(const std::string& t, int seconds) override {
    add(BoxKind::Progress, "", t);
    log.back().seconds = seconds;
  }
  bool dialog(const std::string& name) override;

  // Messages of one kind, in order.
  std::vector<Entry> of(BoxKind k) const;
  bool saw(const std::string& textPart) const;
  // Every text recorded, one per line ("(ninguno)" when none): for failure messages, which
  // must read nothing that may be empty.
  std::string texts() const;
  void clear() { log.clear(); }

 private:
  void add(BoxKind k, const std::string& title, const std::string& text) { log.push_back({k, title, text, 0}); }
};

}  // namespace talmero
