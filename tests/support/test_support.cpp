/*
 * Filesystem helpers for the suites: locating fixtures, reading and writing whole files as bytes,
 * a per-process scratch folder, sorted folder listings and the PCM of a WAV data chunk. temp_path
 * creates the scratch folder on its first call, and the folder is removed when statics are
 * destroyed at exit.
 */
#include "test_support.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <algorithm>
#include <cstring>

namespace fs = std::filesystem;

namespace lumo::test {

std::string fixtures_dir() {
  const char* env = std::getenv("LUMO_FIXTURES");
  std::string dir = env ? env : "tests/fixtures";
  // An unset variable falls back to a relative folder, which resolves against the working
  // directory. A missing folder yields an empty string, which callers treat as a reason to skip.
  return fs::is_directory(dir) ? dir : std::string();
}

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, the same as an empty file.
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
  // trunc drops any earlier, longer content at this path.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

namespace {

// This process's scratch folder. Process ids come round again: a folder left
// by an earlier process with this id is emptied first (its files would pass
// for this run's), and the folder goes when the process ends. A child forked
// by a death test ends without taking its parent's folder along.
class ScratchFolder {
 public:
  ScratchFolder()
      : owner_(::getpid()),
        path_(fs::temp_directory_path() / ("lumo-test-" + std::to_string(owner_))) {
    // Errors are ignored so that a missing leftover folder does not throw. create_directories can
    // still throw.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
    fs::create_directories(path_);
  }
  ~ScratchFolder() {
    std::error_code ignored;
    if (::getpid() == owner_) fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  decltype(::getpid()) owner_;
  fs::path path_;
};

}  // namespace

std::string temp_path(const std::string& name) {
  // A function-local static is built once, on the first call, and destroyed at process exit.
  static const ScratchFolder dir;
  return (dir.path() / name).string();
}

std::vector<std::string> list_files(const std::string& dir, const std::string& suffix) {
  std::vector<std::string> out;
  // An empty dir, which is how fixtures_dir says "unavailable", returns no files instead of
  // throwing from directory_iterator.
  if (dir.empty() || !fs::is_directory(dir)) return out;
  for (const auto& e : fs::directory_iterator(dir)) {
    const std::string p = e.path().string();
    // The suffix is matched against the whole path, so ".lm2" accepts "a/x.lm2".
    if (p.size() >= suffix.size() &&
        p.compare(p.size() - suffix.size(), suffix.size(), suffix) == 0) {
      out.push_back(p);
    }
  }
  // directory_iterator order is unspecified, so sorting makes the run order repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

size_t first_nonzero(const std::vector<int16_t>& s, size_t from) {
  while (from < s.size() && s[from] == 0) ++from;
  return from;
}

size_t end_of_sound(const std::vector<int16_t>& s) {
  size_t e = s.size();
  while (e > 0 && s[e - 1] == 0) --e;
  return e;
}

std::vector<int16_t> wav_samples(const std::vector<uint8_t>& wav) {
  // Chunks start after the 12-byte RIFF header. Each chunk has a 4-byte id and a little-endian
  // 4-byte length.
  for (size_t at = 12; at + 8 <= wav.size();) {
    const uint32_t len = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                         static_cast<uint32_t>(wav[at + 7]) << 24;
    if (std::memcmp(&wav[at], "data", 4) == 0) {
      // The length is clipped to the bytes actually present, then halved to whole samples. For
      // example, a length of 10 with 7 bytes left gives 3 samples.
      std::vector<int16_t> out(std::min<size_t>(len, wav.size() - at - 8) / 2);
      // Raw bytes are copied, so samples are read in host byte order.
      std::memcpy(out.data(), &wav[at + 8], out.size() * 2);
      return out;
    }
    // Chunks are padded to an even length: a 5-byte chunk advances 8+5+1 = 14 bytes.
    at += 8 + len + (len & 1);
  }
  return {};
}

}  // namespace lumo::test
