#pragma once
// The writes of a connection into its database file pass a gate: each write, truncation and
// sync of the file asks the gate's holder first (the copy's entry in the lock file), so that a
// copy that another station took for gone while it was paused writes no further page, even in
// the middle of a commit or a checkpoint. Its journal and -wal files are not gated: another
// station never reads them once it took the company. The rows a result reads ask the same
// holder: a copy taken for gone shows nothing it reads.
#include <atomic>
#include <memory>

namespace talmero {

class UseLock;

struct WriteGate {
  std::atomic<UseLock*> holder{nullptr};  // nobody: every write and read passes
  // What the connection reads may be shown: false once its holder was taken for gone.
  bool reads() const;
};

// The SQLite file system that gates the main file of a connection opened through it.
const char* gatedFileSystem();

// The gate that connections opened on this thread take for their main file while it lives.
class OpeningGate {
 public:
  explicit OpeningGate(std::shared_ptr<WriteGate> gate);
  ~OpeningGate();
  OpeningGate(const OpeningGate&) = delete;
  OpeningGate& operator=(const OpeningGate&) = delete;
};

}  // namespace talmero
