# Build options that make the compiler catch more: warnings as errors for the
# CI build, and the sanitizer builds.

# MORVU_SANITIZE is the list handed to -fsanitize=, e.g. "address,undefined"
# or "thread". UBSan findings abort, so a finding fails the test.
set(MORVU_SANITIZE "" CACHE STRING
  "Sanitizers for -fsanitize= (address,undefined or thread); empty for none")

# The CI build fails on a warning; a developer's build only reports it.
# Not by default in a sanitizer build: its instrumentation could still make
# GCC warn where the flow analysis sees less than in a plain build.
if(DEFINED ENV{CI} AND "$ENV{CI}" STREQUAL "true" AND NOT MORVU_SANITIZE)
  set(morvu_werror_default ON)
else()
  set(morvu_werror_default OFF)
endif()
option(MORVU_WERROR "Treat compiler warnings as errors (ON by default when CI=true)"
  ${morvu_werror_default})

add_compile_options(-Wall -Wextra)
if(MORVU_WERROR)
  add_compile_options(-Werror)
endif()

if(MORVU_SANITIZE)
  if(MORVU_SANITIZE MATCHES "thread" AND MORVU_SANITIZE MATCHES "address")
    message(FATAL_ERROR "MORVU_SANITIZE: thread cannot be combined with address")
  endif()
  add_compile_options(-fsanitize=${MORVU_SANITIZE} -fno-omit-frame-pointer)
  # The instrumentation hides from GCC the value ranges its flow analysis
  # relies on, so these warn in a sanitizer build only, on code (the
  # standard library's among it) that the plain and CI builds compile clean.
  add_compile_options(-Wno-maybe-uninitialized -Wno-format-truncation -Wno-stringop-overflow)
  add_link_options(-fsanitize=${MORVU_SANITIZE})
  if(MORVU_SANITIZE MATCHES "undefined")
    add_compile_options(-fno-sanitize-recover=undefined)
    add_link_options(-fno-sanitize-recover=undefined)
  endif()
endif()
