// Optional system functions, looked up in KERNEL32 at run time so that the
// library starts on systems that lack them. Callers keep the result in a
// function-local static, so each name is looked up once and a missing
// function is remembered as missing (null).
#pragma once

#if defined(_WIN32)

namespace lumo {

void* kernel32_function(const char* name);

template <typename Fn>
Fn kernel32_function_as(const char* name) {
  return reinterpret_cast<Fn>(kernel32_function(name));
}

}  // namespace lumo

#endif
