# What every target of ours is built with, as interface libraries to link:
# morva_warnings (the warnings alone, for code preloaded into other
# programs), morva_sanitize (the sanitizers, when MORVA_SANITIZE is on) and
# morva_options (both, the hardening, and the header that gives both
# programs the version, stated once in project(), and the copyright line
# from LICENSE).
add_library(morva_warnings INTERFACE)
target_compile_options(morva_warnings INTERFACE -Wall -Wextra $<$<BOOL:${MORVA_WERROR}>:-Werror>)

add_library(morva_sanitize INTERFACE)
if(MORVA_SANITIZE)
  target_compile_options(morva_sanitize INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(morva_sanitize INTERFACE -fsanitize=address,undefined -fno-sanitize-recover=all)
endif()

add_library(morva_options INTERFACE)
target_link_libraries(morva_options INTERFACE morva_warnings morva_sanitize)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE MORVA_COPYRIGHT REGEX "^Copyright " LIMIT_COUNT 1)
configure_file(${PROJECT_SOURCE_DIR}/cmake/morva_version.h.in
  ${PROJECT_BINARY_DIR}/generated/morva_version.h @ONLY)
target_include_directories(morva_options INTERFACE ${PROJECT_BINARY_DIR}/generated)

# The same programs from the same sources wherever they are checked out and
# built: no folder's name in the debugging data.
target_compile_options(morva_options INTERFACE
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=. -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)

# What dpkg-buildflags gives with all hardening on, for the programs on
# Linux; _FORTIFY_SOURCE asks for optimisation, which a Debug build has not.
if(MORVA_HARDENING AND NOT WIN32)
  target_compile_options(morva_options INTERFACE
    -fstack-protector-strong -Wformat -Werror=format-security -Wdate-time
    $<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2>)
  target_link_options(morva_options INTERFACE -Wl,-z,relro -Wl,-z,now)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
