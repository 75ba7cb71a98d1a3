#pragma once
// Makes every write of this process to one file fail as on a full disk.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace talmero::test {

// Every later write of this process to `file` fails as on a full disk: its open
// descriptors are pointed at /dev/full until the guard goes.
class FullDisk {
 public:
  explicit FullDisk(const std::filesystem::path& file) {
    const auto target = std::filesystem::canonical(file);
    const int full = ::open("/dev/full", O_RDWR | O_CLOEXEC);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      if (std::filesystem::read_symlink(entry.path(), ec) != target || ec) continue;
      const int fd = std::stoi(entry.path().filename().string());
      saved_.emplace_back(fd, ::dup(fd));
    }
    for (auto [fd, copy] : saved_) ::dup2(full, fd);
    ::close(full);
  }
  ~FullDisk() {
    for (auto [fd, copy] : saved_) {
      ::dup2(copy, fd);
      ::close(copy);
    }
  }
  bool armed() const { return !saved_.empty(); }

 private:
  std::vector<std::pair<int, int>> saved_;
};

}  // namespace talmero::test
