# Shared build settings and helpers.

add_library(zeljixo_settings INTERFACE)
target_include_directories(zeljixo_settings INTERFACE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
target_compile_options(zeljixo_settings INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(WIN32)
  # MinGW's va_list carries an attribute that a template argument (the
  # std::function signatures of the logging services) cannot keep; dropping
  # it changes nothing.
  target_compile_options(zeljixo_settings INTERFACE -Wno-ignored-attributes)
endif()
if(ZELJIXO_WERROR)
  target_compile_options(zeljixo_settings INTERFACE -Werror)
endif()
if(ZELJIXO_SANITIZE)
  target_compile_options(zeljixo_settings INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(zeljixo_settings INTERFACE -fsanitize=address,undefined)
endif()

# Files of one system only end in _posix or _windows (before _test, if a
# test); the build takes those of the system it builds for.
if(WIN32)
  set(ZELJIXO_SYSTEM windows)
  set(ZELJIXO_OTHER_SYSTEM posix)
else()
  set(ZELJIXO_SYSTEM posix)
  set(ZELJIXO_OTHER_SYSTEM windows)
endif()

# The sources of a folder: every .cpp except tests, fuzz targets, benchmarks
# and the other system's files.
function(zeljixo_sources out dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER all EXCLUDE REGEX "(_test|_fuzz|_bench)\\.cpp$")
  list(FILTER all EXCLUDE REGEX "_${ZELJIXO_OTHER_SYSTEM}\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# The unit tests of a folder: every *_test.cpp but the other system's.
function(zeljixo_tests out dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
  list(FILTER all EXCLUDE REGEX "_${ZELJIXO_OTHER_SYSTEM}_test\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# A library that is loaded by name: no prefix, placed in core/zelext.
function(zeljixo_loadable target)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    LIBRARY_OUTPUT_DIRECTORY ${ZELJIXO_EXT}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)
endfunction()

# The exports of a loadable library on Windows, where a module definition file
# plays the part of the version script: only the named entries leave the DLL.
# Elsewhere the library's visibility settings do this, and nothing is added.
function(zeljixo_windows_exports target)
  if(NOT WIN32)
    return()
  endif()
  set(definition ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
  list(JOIN ARGN "\n  " entries)
  file(CONFIGURE OUTPUT ${definition} CONTENT "EXPORTS\n  ${entries}\n")
  target_sources(${target} PRIVATE ${definition})
endfunction()
