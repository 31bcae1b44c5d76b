/*
 * Parses lumodump's command line into Options. parse_options() resets the options, then walks the
 * arguments. An argument without a leading -- is the file. One with it is looked up by exact name
 * in kOptions, whose entry consumes the next argument as its value and stores it. The typed
 * parsers reject missing or empty text and trailing characters, and each checks its own range.
 */
#include "options.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace lumodump {
namespace {

bool parse_count(const char* text, uint32_t* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  // long long: long is 32 bits on Windows, where out-of-range text would
  // saturate into the range.
  const unsigned long long v = std::strtoull(text, &end, 10);
  // The sign test is needed because strtoull accepts a leading minus and negates the result; zero
  // is refused, so --frames 0 is an error rather than every frame.
  if (*end != '\0' || v == 0 || v > 0xFFFFFFFFull || text[0] == '-') return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool parse_path(const char* text, std::string* out) {
  if (!text || !*text) return false;
  *out = text;
  return true;
}

bool parse_int(const char* text, int base, long long lo, long long hi, long long* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text, &end, base);
  if (*end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool parse_surface(const char* text, Options* o) {
  long long v = 0;
  if (!parse_int(text, 10, 0, 15, &v)) return false;
  o->surface = static_cast<int32_t>(v);
  return true;
}

// Base 16, so 1f and 0x1f both give 31; unlike counts, zero is accepted.
bool parse_copy_flags(const char* text, Options* o) {
  if (!text || !*text || text[0] == '-') return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(text, &end, 16);
  if (*end != '\0' || v > 0xFFFFFFFFull) return false;
  o->copy_flags = static_cast<uint32_t>(v);
  return true;
}

bool parse_track(const char* text, Options* o) {
  long long v = 0;
  // Any 32-bit id passes, negative and zero included.
  if (!parse_int(text, 10, INT32_MIN, INT32_MAX, &v)) return false;
  o->track = static_cast<int32_t>(v);
  return true;
}

struct OptionEntry {
  const char* name;
  bool (*apply)(const char* value, Options* out);  // value is the next argument
};

const OptionEntry kOptions[] = {
    {"--frames", [](const char* v, Options* o) { return parse_count(v, &o->frames); }},
    {"--threads",
     [](const char* v, Options* o) { return parse_count(v, &o->threads) && o->threads <= 8; }},
    {"--planes", [](const char* v, Options* o) { return parse_path(v, &o->planes); }},
    {"--pixels", [](const char* v, Options* o) { return parse_path(v, &o->pixels); }},
    {"--surface", parse_surface},
    {"--copy-flags", parse_copy_flags},
    {"--wav", [](const char* v, Options* o) { return parse_path(v, &o->wav); }},
    {"--track", parse_track},
};

}  // namespace

const char* usage() {
  return "usage: lumodump FILE [--frames N] [--threads N] [--planes OUT] [--pixels OUT --surface T "
         "[--copy-flags HEX]]"
         " [--wav OUT [--track ID]]";
}

bool parse_options(int argc, const char* const* argv, Options* out, std::string* error) {
  *out = Options{};
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    // A lone - or any other text without -- is a file name; a second such argument is an error.
    if (std::strncmp(arg, "--", 2) != 0) {
      if (!out->file.empty()) {
        *error = std::string("more than one file: ") + arg;
        return false;
      }
      out->file = arg;
      continue;
    }
    const OptionEntry* entry = nullptr;
    for (const auto& e : kOptions) {
      if (std::strcmp(e.name, arg) == 0) entry = &e;
    }
    if (!entry) {
      *error = std::string("unknown option ") + arg;
      return false;
    }
    // The value is always the next argument, even one starting with --; at the end of the list it
    // is null and the entry reports a bad value.
    const char* value = i + 1 < argc ? argv[++i] : nullptr;
    if (!entry->apply(value, out)) {
      *error = std::string("bad value for ") + arg;
      return false;
    }
  }
  if (out->file.empty()) {
    *error = usage();
    return false;
  }
  // surface defaults to -1, so --pixels without --surface fails here; --surface alone is accepted.
  if (!out->pixels.empty() && out->surface < 0) {
    *error = "--pixels needs --surface";
    return false;
  }
  return true;
}

}  // namespace lumodump
