# Shared compile settings. Decoding is bit-exact: no fast-math anywhere, and no
# floating-point contraction, since several kernels fix their float order.
add_library(lumo_options INTERFACE)
target_compile_options(lumo_options INTERFACE
  -Wall -Wextra -Wshadow -Wno-unused-parameter
  -ffp-contract=off -fno-fast-math -msse2)
if(LUMO_WERROR)
  target_compile_options(lumo_options INTERFACE -Werror)
endif()
target_include_directories(lumo_options INTERFACE
  ${PROJECT_SOURCE_DIR}/include
  ${PROJECT_SOURCE_DIR}/src)

if(LUMO_SANITIZE)
  string(REPLACE "," ";" _lumo_san_list "${LUMO_SANITIZE}")
  set(_lumo_san_flags -fsanitize=${LUMO_SANITIZE} -fno-omit-frame-pointer)
  if("undefined" IN_LIST _lumo_san_list)
    list(APPEND _lumo_san_flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${_lumo_san_flags})
  add_link_options(-fsanitize=${LUMO_SANITIZE})
endif()

# lumo_simd_source(<file> <flags...>): compile one kernel file for a wider
# instruction set; the dispatcher only calls it when the processor has it.
function(lumo_simd_source file)
  set_source_files_properties(${file} PROPERTIES COMPILE_OPTIONS "${ARGN}")
endfunction()

# Fuzz builds instrument every library for coverage, not only the fuzzer's own
# file; the fuzzer's main comes from lumo_add_fuzzer.
if(LUMO_BUILD_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
endif()
