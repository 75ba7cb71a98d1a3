#pragma once
// Runs a piece of a test as an ordinary user, in a child process of its own.
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <optional>
#include <string>

namespace talmero::test {

// Ordinary users of the tests run as two people would.
inline constexpr uid_t kOwner = 1001;
inline constexpr uid_t kOther = 1002;

// Whether this process may run pieces as other users (it runs as root).
inline bool canRunAsUsers() { return ::geteuid() == 0; }

// Runs `body` in a forked child as the user `uid` (its group the same number, no other
// groups) and answers what it returned, or "excepción: ..." for what it threw; nothing when
// the child could not become that user or ended without answering.
inline std::optional<std::string> asUser(uid_t uid, const std::function<std::string()>& body) {
  int out[2];
  if (::pipe(out) != 0) return std::nullopt;
  const pid_t pid = ::fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    ::close(out[0]);
    if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
      ::_exit(77);
    std::string text;
    try {
      text = body();
    } catch (const std::exception& e) {
      text = std::string("excepción: ") + e.what();
    }
    const bool written = ::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(out[1]);
  std::string said;
  char buffer[4096];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return said;
}

// A child that runs `first` as the user `uid` and then holds on (with whatever `first` left
// open) until finish(), which runs `then` there and answers what both returned.
class HeldAsUser {
 public:
  HeldAsUser(uid_t uid, std::function<std::string()> first, std::function<std::string()> then) {
    int out[2], go[2];
    if (::pipe(out) != 0) return;
    if (::pipe(go) != 0) {
      ::close(out[0]);
      ::close(out[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(out[0]);
      ::close(go[1]);
      if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
        ::_exit(77);
      const auto run = [](const std::function<std::string()>& f) {
        try {
          return f();
        } catch (const std::exception& e) {
          return std::string("excepción: ") + e.what();
        }
      };
      std::string text = run(first) + '\n';
      char c = 0;
      if (::write(out[1], text.data(), text.size()) != static_cast<ssize_t>(text.size()) || ::read(go[0], &c, 1) != 1)
        ::_exit(1);
      text = run(then);
      ::_exit(::write(out[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 1);
    }
    ::close(out[1]);
    ::close(go[0]);
    out_ = out[0];
    go_ = go[1];
    char c = 0;
    while (::read(out_, &c, 1) == 1 && c != '\n') first_ += c;
  }
  ~HeldAsUser() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
    if (go_ >= 0) ::close(go_);
  }
  HeldAsUser(const HeldAsUser&) = delete;
  HeldAsUser& operator=(const HeldAsUser&) = delete;
  // What `first` returned (empty when the child could not start).
  const std::string& first() const { return first_; }
  // Runs `then` and waits for the child to end: what it returned, nothing when it failed.
  std::optional<std::string> finish() {
    if (pid_ <= 0 || ::write(go_, "g", 1) != 1) return std::nullopt;
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out_, buffer, sizeof buffer)) > 0;) said.append(buffer, n);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return said;
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1, go_ = -1;
  std::string first_;
};

}  // namespace talmero::test
