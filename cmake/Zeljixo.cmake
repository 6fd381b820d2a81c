# Shared build settings and helpers.

add_library(zeljixo_settings INTERFACE)
target_include_directories(zeljixo_settings INTERFACE ${PROJECT_SOURCE_DIR}/include ${PROJECT_SOURCE_DIR})
target_compile_options(zeljixo_settings INTERFACE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
if(ZELJIXO_WERROR)
  target_compile_options(zeljixo_settings INTERFACE -Werror)
endif()
if(ZELJIXO_SANITIZE)
  target_compile_options(zeljixo_settings INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(zeljixo_settings INTERFACE -fsanitize=address,undefined)
endif()

# The sources of a folder: every .cpp except tests, fuzz targets and benchmarks.
function(zeljixo_sources out dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*.cpp)
  list(FILTER all EXCLUDE REGEX "(_test|_fuzz|_bench)\\.cpp$")
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# The unit tests of a folder: every *_test.cpp.
function(zeljixo_tests out dir)
  file(GLOB all CONFIGURE_DEPENDS ${dir}/*_test.cpp)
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
