// Helpers shared by the test suites: fixture lookup, file contents, temp files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace lumo::test {

// Folder of the reference fixtures; empty when not available.
std::string fixtures_dir();
std::vector<uint8_t> read_file(const std::string& path);
void write_file(const std::string& path, const std::vector<uint8_t>& bytes);
// A fresh path in a per-process temporary folder.
std::string temp_path(const std::string& name);
// Files in a folder whose names end in `suffix`, sorted.
std::vector<std::string> list_files(const std::string& dir, const std::string& suffix);
// The 16-bit PCM of a WAV file's data chunk (cut to the bytes present); empty
// without one.
std::vector<int16_t> wav_samples(const std::vector<uint8_t>& wav);
// Where a stretch of non-zero samples begins (from `from`) and where the
// sound ends (one past its last non-zero sample).
size_t first_nonzero(const std::vector<int16_t>& s, size_t from);
size_t end_of_sound(const std::vector<int16_t>& s);

// The sanitizers slow decoding and mixing several times over: sound-to-picture offsets measured
// under them say nothing of the product, so only an uninstrumented build holds
// them to a frame (the whole-track checks hold everywhere).
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kOffsetsChecked = false;
#else
constexpr bool kOffsetsChecked = true;
#endif

}  // namespace lumo::test
