#include "options.h"

#include <cstdlib>
#include <cstring>

namespace lumodump {
namespace {

bool parse_count(const char* text, uint32_t* out) {
  if (!text || !*text) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 10);
  if (*end != '\0' || v == 0 || v > 0xFFFFFFFFul || text[0] == '-') return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

struct OptionEntry {
  const char* name;
  bool (*apply)(const char* value, Options* out);  // value is the next argument
};

const OptionEntry kOptions[] = {
    {"--frames", [](const char* v, Options* o) { return parse_count(v, &o->frames); }},
    {"--threads", [](const char* v, Options* o) { return parse_count(v, &o->threads) && o->threads <= 8; }},
};

}  // namespace

const char* usage() { return "usage: lumodump FILE [--frames N] [--threads N]"; }

bool parse_options(int argc, const char* const* argv, Options* out, std::string* error) {
  *out = Options{};
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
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
  return true;
}

}  // namespace lumodump
