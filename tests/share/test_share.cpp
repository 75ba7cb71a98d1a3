// Stations of one company through a share that does not pass file locks to the machine that
// serves it: the second station is refused, whichever comes first, and nothing committed is
// lost. A station blind to locks is a process whose lock calls are all granted and never see
// another holder (as such a share makes them), or a copy through a bindfs mount without lock
// forwarding; the other station works on the folder's own disk.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "as_user.h"
#include "fixture.h"
#include "platform/uselock.h"

namespace talmero::test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Where a station reaches the company from.
enum class Side {
  Disk,   // the folder on its own disk
  Blind,  // through a share that passes no lock (a process blind to locks)
  Mount,  // through a bindfs mount without lock forwarding
};

bool commandWorks(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// The words of a line.
std::vector<std::string> words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream in(line);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// One station process: what it says, line by line, and a line of its own to send it.
class Station {
 public:
  struct Options {
    Side side = Side::Disk;
    std::optional<uid_t> uid;
    bool ownMachine = false;  // in a process namespace of its own: another machine to the others
    int lateMs = 0;           // its first read of the lock file's list answers this late
    std::string random;       // the number its system's randomness always gives, when set
    std::string stopAt;       // it stops at the first sync of a journal once this file exists
  };
  Station(const fs::path& company, int lines, const Options& o) {
    // Not left open in stations started later: each station's input ends when the test closes it.
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], 0);
      ::dup2(out[1], 1);
      ::dup2(out[1], 2);
      for (int fd : {in[0], in[1], out[0], out[1]}) ::close(fd);
      ::setpgid(0, 0);  // stopped and woken as one, with what unshare starts
      ::unsetenv("LD_PRELOAD");
      if (o.side == Side::Blind || o.lateMs > 0 || !o.random.empty() || !o.stopAt.empty())
        ::setenv("LD_PRELOAD", TALMERO_LOCKBLIND, 1);
      if (!o.stopAt.empty()) ::setenv("LOCKBLIND_STOP", o.stopAt.c_str(), 1);
      if (o.side == Side::Blind) {
        ::setenv("LOCKBLIND", "1", 1);
        ::setenv("TALMERO_SHARED", "1", 1);  // a share is seen as one
      }
      if (o.lateMs > 0) ::setenv("LOCKBLIND_LATE_MS", std::to_string(o.lateMs).c_str(), 1);
      if (!o.random.empty()) ::setenv("LOCKBLIND_RANDOM", o.random.c_str(), 1);
      std::vector<std::string> args;
      if (o.ownMachine) args = {"unshare", "--pid", "--fork", "--kill-child=SIGKILL"};
      args.insert(args.end(), {TALMERO_STATION, company.string(), std::to_string(lines)});
      if (o.uid) args.push_back(std::to_string(*o.uid));
      std::vector<char*> argv;
      for (std::string& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execvp(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~Station() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
  }
  // The first line that begins with one of `starts` (every line is kept); "" when the station
  // ends or says nothing such within the time (with no `starts`, all it says until it ends).
  std::string until(const std::vector<std::string>& starts, std::chrono::seconds within = std::chrono::seconds(60)) {
    const auto end = Clock::now() + within;
    for (;;) {
      size_t eol;
      while ((eol = buffer_.find('\n')) != std::string::npos) {
        std::string line = buffer_.substr(0, eol);
        buffer_.erase(0, eol + 1);
        said_.push_back(line);
        for (const std::string& s : starts)
          if (line.rfind(s, 0) == 0) return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
      if (left <= 0) return "";
      pollfd p{out_, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) return "";
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, n);
    }
  }
  std::string opening() { return until({"abrió", "rehusó", "falló"}); }
  std::string done() { return until({"listo", "rehusó", "falló"}); }
  void post(int lines) { post(std::to_string(lines)); }
  // A line of its input ("v 3", "w 3": see the station).
  void post(const std::string& order) {
    const std::string line = order + "\n";
    ASSERT_EQ(::write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }
  // Closes the company and ends.
  void finish() {
    ::close(in_);
    in_ = -1;
    until({});
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // Pauses the station as a machine that sleeps, and wakes it.
  void pause() { ::kill(-pid_, SIGSTOP); }
  void wake() { ::kill(-pid_, SIGCONT); }
  void kill9() {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }
  // What it reported as committed: "grabó <key> <begin> <end>".
  std::set<std::string> posted() const {
    std::set<std::string> keys;
    for (const std::string& l : said_)
      if (l.rfind("grabó ", 0) == 0) keys.insert(std::string(words(l).at(1)));
    return keys;
  }
  // From the beginning of its first committed transaction to the end of its last commit, by
  // the machine's monotonic clock; nothing when it committed nothing.
  std::optional<std::pair<long long, long long>> span() const {
    std::optional<std::pair<long long, long long>> all;
    for (const std::string& l : said_) {
      if (l.rfind("grabó ", 0) != 0) continue;
      const std::vector<std::string> w = words(l);
      const long long begun = std::stoll(w.at(2)), ended = std::stoll(w.at(3));
      if (!all) all = std::pair{begun, ended};
      all->first = std::min(all->first, begun);
      all->second = std::max(all->second, ended);
    }
    return all;
  }
  std::string said() const {
    std::string all;
    for (const std::string& l : said_)
      if (l.rfind("grabó ", 0) != 0) all += l + "\n";
    return all;
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1, out_ = -1;
  std::string buffer_;
  std::vector<std::string> said_;
};

std::string userNamed(uid_t uid) {
  const passwd* p = ::getpwuid(uid);
  return p ? p->pw_name : "uid" + std::to_string(uid);
}

std::string hostName() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  return host;
}

// The company is whole, and holds exactly the lines reported as posted; besides them, lines
// whose key begins with `maybe` (a station told that its last voucher may not have been saved).
void expectWholeWith(const fs::path& company, const std::set<std::string>& posted, const std::string& maybe = {}) try {
  SQLite::Database db(company.string(), SQLite::OPEN_READONLY);
  EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
  std::set<std::string> stored;
  SQLite::Statement q(db, "SELECT mtv FROM vkt_vou");
  while (q.executeStep()) stored.insert(q.getColumn(0).getString());
  size_t lost = 0, unreported = 0;
  for (const std::string& key : posted) lost += stored.count(key) == 0;
  for (const std::string& key : stored)
    unreported += !posted.count(key) && (maybe.empty() || key.rfind(maybe, 0) != 0);
  EXPECT_EQ(lost, 0u) << "of " << posted.size() << " lines reported as posted";
  EXPECT_EQ(unreported, 0u) << "lines in the file never reported as posted";
} catch (const SQLite::Exception& e) {
  ADD_FAILURE() << "the company cannot be read: " << e.what();
}

std::string fileBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class BlindShareTest : public TempFolderTest {
 protected:
  void TearDown() override {
    for (const fs::path& m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
    TempFolderTest::TearDown();
  }
  // A copy of the template as "empresa.mdb" in a new folder `name`.
  fs::path companyIn(const std::string& name) {
    const fs::path folder = dir / name;
    fs::create_directories(folder);
    fs::copy_file(templatePath(), folder / "empresa.mdb");
    return folder / "empresa.mdb";
  }
  // The folder as a station through the share reaches it.
  fs::path through(Side side, const fs::path& folder) {
    if (side != Side::Mount) return folder;
    const fs::path mount = folder.string() + "-montada";
    fs::create_directories(mount);
    if (!commandWorks("bindfs -o allow_other " + folder.string() + " " + mount.string())) return {};
    mounts_.push_back(mount);
    return mount;
  }
  // Why bindfs cannot be used here, or nothing.
  static std::optional<std::string> noBindfs() {
    if (!fs::exists("/dev/fuse")) return "this machine has no /dev/fuse";
    if (!commandWorks("command -v bindfs")) return "bindfs is not installed";
    if (::geteuid() != 0) return "mounting needs root";
    return std::nullopt;
  }

  // The layouts of two stations, the second through `blind` where locks do not pass.
  void refusesTheSecondStation(Side blind) {
    struct Layout {
      const char* name;
      bool blindFirst;
      int secondLines;  // < 0: the second station reads (the import)
      bool othersCompany;
    };
    const Layout layouts[] = {
        {"on the disk 150 lines, then through the share 3", false, 3, false},
        {"another user's company in a sticky folder", false, 3, true},
        {"through the share 150 lines, then on the disk 3", true, 3, false},
        {"on the disk 150 lines, then a reader through the share", false, -1, false},
        {"through the share 150 lines, then a reader on the disk", true, -1, false},
    };
    int k = 0;
    for (const Layout& l : layouts) {
      SCOPED_TRACE(l.name);
      if (l.othersCompany && !canRunAsUsers()) {
        std::cout << "[ skipped ] " << l.name << ": only root runs stations as two users\n";
        continue;
      }
      const fs::path company = companyIn("comun" + std::to_string(k++));
      const fs::path folder = company.parent_path();
      Station::Options first, second;
      if (l.othersCompany) {
        fs::permissions(folder, fs::perms::all | fs::perms::sticky_bit);
        ASSERT_EQ(::chown(company.c_str(), kOwner, kOwner), 0);
        fs::permissions(company, fs::perms(0666));
        first.uid = kOwner;
        second.uid = kOther;
      }
      (l.blindFirst ? first : second).side = blind;
      const fs::path shared = through(blind, folder);
      ASSERT_FALSE(shared.empty()) << "bindfs did not mount";
      const auto at = [&](const Station::Options& o) { return o.side == Side::Disk ? company : shared / "empresa.mdb"; };

      Station one(at(first), 150, first);
      ASSERT_EQ(one.done(), "listo") << one.said();
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      Station two(at(second), l.secondLines, second);
      const std::string answer = two.opening();
      EXPECT_EQ(answer.rfind("rehusó: ", 0), 0u) << two.said();
      EXPECT_NE(answer.find("no transmite los bloqueos de archivo"), std::string::npos) << answer;
      EXPECT_NE(answer.find("la estación " + hostName()), std::string::npos) << answer;
      EXPECT_NE(answer.find("usuario " + userNamed(first.uid.value_or(::geteuid()))), std::string::npos) << answer;
      two.finish();
      one.post(3);
      EXPECT_EQ(one.done(), "listo") << one.said();
      one.finish();
      EXPECT_EQ(one.posted().size(), 153u) << one.said();
      std::set<std::string> posted = one.posted();
      for (const std::string& key : two.posted()) posted.insert(key);
      expectWholeWith(company, posted);
    }
  }

  // Stations in process namespaces of their own, each another machine to the others.
  static bool ownMachines() { return ::geteuid() == 0 && commandWorks("unshare --pid --fork --kill-child=SIGKILL true"); }

  // A station through the share whose first read of the lock file answers late, and one on
  // the disk that lists itself meanwhile, both with process number 1 (as in containers) and
  // drawing the same numbers, so that both write their entries in one slot: at most one of
  // them goes on, and nothing committed is lost.
  void oneSlotHoldsOneStation(Side blind) {
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const fs::path company = companyIn("a-la-vez" + std::to_string(round));
      const fs::path folder = company.parent_path();
      const fs::path shared = through(blind, folder);
      ASSERT_FALSE(shared.empty()) << "bindfs did not mount";
      Station::Options late, disk;
      late.side = blind;
      late.lateMs = 300;
      late.ownMachine = disk.ownMachine = true;
      late.random = disk.random = "4660";
      Station two(shared / "empresa.mdb", 40, late);
      std::this_thread::sleep_for(std::chrono::milliseconds(80));
      Station one(company, 40, disk);
      // Both may open and read while their entries settle; only one writes.
      one.done();
      two.done();
      one.finish();
      two.finish();
      // One may post after the other stopped (its entry written over, it writes nothing more).
      const auto a = one.span(), b = two.span();
      EXPECT_FALSE(a && b && std::max(a->first, b->first) < std::min(a->second, b->second))
          << "both stations posted at once";
      std::cout << "[ round   ] on the disk " << one.posted().size() << ": " << one.said() << "[ round   ] through the share " << two.posted().size() << ": " << two.said();
      std::set<std::string> posted = one.posted();
      for (const std::string& key : two.posted()) posted.insert(key);
      expectWholeWith(company, posted);
    }
  }

  // A station on the disk of another machine pauses (a machine that sleeps) longer than its
  // entry counts, idle or in the middle of a posting; a station through the share then takes
  // it for gone and posts. The paused one wakes: it says that it was taken for gone at its
  // first step, whatever it was doing, reads nothing more (its view would mix its own -wal with
  // the other station's file) and writes nothing more (its close included), and a third station
  // finds every line reported as committed, in a whole file.
  void aStationTakenForGone(Side blind) {
    enum class Then {
      Posts, Reads, Closes, PausedBeforeCommit, PausedInsideCommit, PausedInsideStatement, PausedAtJournalSync
    };
    struct Case {
      const char* name;
      Then then;
      int lines = 10;          // posted before the pause; none: it never wrote, only opened
      bool otherOpen = false;  // the station that took it for gone still has the company open
    };
    const Case cases[] = {
        {"idle, then posts", Then::Posts},
        {"idle, then reads", Then::Reads},
        {"opened without posting, then posts while the other station is open", Then::Posts, 0, true},
        {"idle, then only closes", Then::Closes},
        {"between the beginning and the commit of a voucher", Then::PausedBeforeCommit},
        {"inside the commit of a voucher of 60,000 lines", Then::PausedInsideCommit},
        {"inside a statement of 60,000 lines that commits by itself", Then::PausedInsideStatement},
        {"in its commit, after its journal and before the file", Then::PausedAtJournalSync},
    };
    // Only a rollback journal (a shared folder) is synced before the commit writes the file.
    const bool journal = std::getenv("TALMERO_SHARED") && std::string(std::getenv("TALMERO_SHARED")) == "1";
    std::minstd_rand draw(std::random_device{}());
    int k = 0;
    for (const Case& c : cases) {
      if (c.then == Then::PausedAtJournalSync && !journal) continue;
      SCOPED_TRACE(c.name);
      const fs::path company = companyIn("dormida" + std::to_string(k++));
      const fs::path folder = company.parent_path();
      const fs::path shared = through(blind, folder);
      ASSERT_FALSE(shared.empty()) << "bindfs did not mount";
      Station::Options sleeper, viaShare;
      sleeper.ownMachine = true;
      sleeper.stopAt = (folder / "parar").string();
      viaShare.side = blind;
      Station one(company, c.lines, sleeper);
      ASSERT_EQ(one.done(), "listo") << one.said();
      const std::string mine =
          one.posted().empty() ? "" : one.posted().begin()->substr(0, one.posted().begin()->rfind('-') + 1);
      if (c.then == Then::PausedBeforeCommit) {
        one.post("w 3");
        ASSERT_EQ(one.until({"espera", "falló"}), "espera") << one.said();
      } else if (c.then == Then::PausedInsideCommit || c.then == Then::PausedInsideStatement) {
        one.post(c.then == Then::PausedInsideCommit ? "v 60000" : "s 60000");
        ASSERT_EQ(one.until({"confirma", "falló"}, std::chrono::seconds(120)), "confirma") << one.said();
        std::this_thread::sleep_for(std::chrono::milliseconds(draw() % 30));
      } else if (c.then == Then::PausedAtJournalSync) {
        std::ofstream(sleeper.stopAt).put('\n');
        one.post("v 3");
        const auto until = Clock::now() + std::chrono::seconds(60);
        while (!fs::exists(sleeper.stopAt + "-hecho") && Clock::now() < until)
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(fs::exists(sleeper.stopAt + "-hecho")) << one.said();
      }
      // One that only opened reads for a while, as a person opens a window.
      if (c.lines == 0) std::this_thread::sleep_for(std::chrono::milliseconds(UseLock::kSettleMs + 300));
      one.pause();
      if (c.then == Then::PausedAtJournalSync) std::ofstream(sleeper.stopAt + "-sigue").put('\n');
      Station two(shared / "empresa.mdb", 20, viaShare);
      EXPECT_EQ(two.opening(), "abrió") << two.said();
      EXPECT_EQ(two.done(), "listo") << two.said();
      if (!c.otherOpen) two.finish();
      const std::string before = fileBytes(company);
      one.wake();
      if (c.then == Then::Posts) one.post(2);
      if (c.then == Then::Reads) one.post("r");
      if (c.then == Then::PausedBeforeCommit) one.post("sigue");
      if (c.then != Then::Closes) {
        const std::string refused = one.done();
        EXPECT_EQ(refused.rfind("falló: ", 0), 0u) << one.said();
        EXPECT_NE(refused.find("dio por cerrada"), std::string::npos) << refused;
        // Whatever it did first, a read after it shows no figure either.
        one.post("r");
        const std::string read = one.done();
        EXPECT_EQ(read.rfind("falló: ", 0), 0u) << one.said();
        EXPECT_NE(read.find("dio por cerrada"), std::string::npos) << read;
      }
      one.finish();
      if (c.otherOpen) two.finish();
      if (c.then == Then::Closes) {
        EXPECT_TRUE(fileBytes(company) == before) << "its close changed the file";
      }
      EXPECT_EQ(one.posted().size(), static_cast<size_t>(c.lines)) << one.said();
      Station three(company, 2, {});
      EXPECT_EQ(three.done(), "listo") << three.said();
      three.finish();
      std::set<std::string> posted = one.posted();
      for (const Station* s : {&two, &three})
        for (const std::string& key : s->posted()) posted.insert(key);
      EXPECT_EQ(posted.size(), c.lines + 22u);
      // A posting whose commit the pause cut may have reached the -wal before the other station
      // folded it: the station says so.
      const bool maybe = one.said().find("puede que no se haya grabado") != std::string::npos;
      expectWholeWith(company, posted, maybe ? mine : std::string());
    }
  }

 private:
  std::vector<fs::path> mounts_;
};

TEST_F(BlindShareTest, AStationBlindToLocksIsRefused) { refusesTheSecondStation(Side::Blind); }

TEST_F(BlindShareTest, AStationThroughAMountWithoutLockForwardingIsRefused) {
  if (auto why = noBindfs()) GTEST_SKIP() << *why;
  refusesTheSecondStation(Side::Mount);
}

TEST_F(BlindShareTest, TwoStationsListedInOneSlotAtOnceNeverBothGoOn) {
  if (!ownMachines()) GTEST_SKIP() << "unshare of a process namespace needs root";
  oneSlotHoldsOneStation(Side::Blind);
}

TEST_F(BlindShareTest, TwoStationsListedInOneSlotAtOnceThroughAMountNeverBothGoOn) {
  if (!ownMachines()) GTEST_SKIP() << "unshare of a process namespace needs root";
  if (auto why = noBindfs()) GTEST_SKIP() << *why;
  oneSlotHoldsOneStation(Side::Mount);
}

TEST_F(BlindShareTest, AStationTakenForGoneWritesNothingMore) {
  if (!ownMachines()) GTEST_SKIP() << "unshare of a process namespace needs root";
  aStationTakenForGone(Side::Blind);
}

TEST_F(BlindShareTest, AStationTakenForGoneThroughAMountWritesNothingMore) {
  if (!ownMachines()) GTEST_SKIP() << "unshare of a process namespace needs root";
  if (auto why = noBindfs()) GTEST_SKIP() << *why;
  aStationTakenForGone(Side::Mount);
}

// A station killed with kill -9 stops counting: on its own machine at once (its process is
// gone), from another machine once its entry is no longer renewed. The next opening never
// waits longer than that, and then posts.
TEST_F(BlindShareTest, AKilledStationStopsCountingWithinSeconds) {
  const bool otherMachine = ::geteuid() == 0 && commandWorks("unshare --pid --fork --kill-child=SIGKILL true");
  if (!otherMachine) std::cout << "[ skipped ] another machine: unshare of a process namespace needs root\n";
  for (const bool own : {false, true}) {
    if (own && !otherMachine) continue;
    SCOPED_TRACE(own ? "killed on another machine" : "killed on this machine");
    const fs::path company = companyIn(own ? "otra" : "esta");
    const fs::path folder = company.parent_path();
    Station::Options disk, blind;
    disk.ownMachine = own;
    blind.side = Side::Blind;
    Station first(company, 5, disk);
    ASSERT_EQ(first.done(), "listo") << first.said();
    if (own) {
      // Its entry is renewed, so it counts as long as it runs.
      Station early(company, 3, blind);
      EXPECT_EQ(early.opening().rfind("rehusó: ", 0), 0u) << early.said();
      early.finish();
    }
    first.kill9();
    const auto start = Clock::now();
    Station next(company, 3, blind);
    EXPECT_EQ(next.opening(), "abrió") << next.said();
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Beyond the watch, a loaded machine's start of a process: on this machine no watch at all.
    EXPECT_LT(waited, own ? UseLock::kStaleMs + 4000 : UseLock::kStaleMs);
    EXPECT_EQ(next.done(), "listo") << next.said();
    next.finish();
    std::set<std::string> posted = first.posted();
    for (const std::string& key : next.posted()) posted.insert(key);
    EXPECT_EQ(posted.size(), 8u);
    expectWholeWith(company, posted);
  }
}

}  // namespace
}  // namespace talmero::test
