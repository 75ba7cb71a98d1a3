#pragma once
// A second station on the open company: a step run on a connection of its own, as another
// copy of the program in the office would run it.
#include <functional>
#include <memory>

#include "platform/db.h"
#include "session/session.h"

namespace talmero::test {

// Runs `step` with the session's connection replaced by a new one to the same file; the
// session's own connection comes back afterwards, also when the step throws.
inline void onSecondStation(const std::function<void()>& step) {
  struct Back {
    std::shared_ptr<Database> mine;
    ~Back() { S().OCON = mine; }
  } back{S().OCON};
  S().OCON = std::make_shared<Database>(back.mine->path());
  step();
}

}  // namespace talmero::test
