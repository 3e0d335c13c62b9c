# SPDX-License-Identifier: MIT
# Strips the staged ELF files as Debian's dh_strip does, run by CPack before it packs them:
# executables lose every symbol, shared objects what they do not need, both the .comment and
# .note sections (the compiler's version strings). The GNU build id and ABI tag notes stay.
if(NOT CPACK_FIZZ_STRIP)
  message(FATAL_ERROR "strip.cmake: no strip program (CPACK_FIZZ_STRIP)")
endif()
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
set(stripped 0)
foreach(path IN LISTS staged)
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  file(READ "${path}" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")  # "\177ELF"
    continue()
  endif()
  if(path MATCHES "\\.so(\\.[0-9]+)*$")
    set(how --strip-unneeded)
  else()
    set(how)
  endif()
  execute_process(COMMAND "${CPACK_FIZZ_STRIP}" --remove-section=.comment --remove-section=.note ${how}
                          "${path}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "strip.cmake: could not strip ${path}")
  endif()
  math(EXPR stripped "${stripped} + 1")
endforeach()
message(STATUS "strip.cmake: ${stripped} ELF files stripped")
