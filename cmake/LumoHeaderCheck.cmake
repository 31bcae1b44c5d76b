# Every header compiles on its own: one tiny source per header that includes
# it first, compiled (never linked) as part of the build when
# LUMO_CHECK_HEADERS is on. A header that leans on what its includers happened
# to include before it fails here, not in some later reshuffle.
function(lumo_check_headers)
  set(_dir ${PROJECT_BINARY_DIR}/header_check)
  file(GLOB_RECURSE _headers RELATIVE ${PROJECT_SOURCE_DIR}
       ${PROJECT_SOURCE_DIR}/include/*.h ${PROJECT_SOURCE_DIR}/src/*.h)
  set(_sources)
  foreach(_header IN LISTS _headers)
    # Headers of one platform or of the player's window system need what
    # only that build has.
    if(_header MATCHES "_win32\\.h$|/sdl/|^src/platform/|^src/player/" AND NOT TARGET lumo_platform)
      continue()
    endif()
    if(_header MATCHES "_win32\\.h$" AND NOT WIN32)
      continue()
    endif()
    string(MAKE_C_IDENTIFIER ${_header} _name)
    set(_source ${_dir}/${_name}.cpp)
    string(REGEX REPLACE "^(include|src)/" "" _include ${_header})
    set(_text "#include \"${_include}\"\n")
    if(EXISTS ${_source})
      file(READ ${_source} _old)
    endif()
    if(NOT _old STREQUAL _text)
      file(WRITE ${_source} ${_text})
    endif()
    list(APPEND _sources ${_source})
  endforeach()
  add_library(lumo_header_check OBJECT ${_sources})
  target_link_libraries(lumo_header_check PRIVATE lumo_options)
  if(TARGET lumo_platform)
    target_link_libraries(lumo_header_check PRIVATE lumo_platform)
  endif()
  if(TARGET lumo_sound_sdl)
    target_link_libraries(lumo_header_check PRIVATE lumo_sound_sdl)
  endif()
endfunction()
