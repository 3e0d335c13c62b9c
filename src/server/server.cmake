# SPDX-License-Identifier: MIT
# The board server: its own libraries over the game's and the platform's, and fizzlark-server.
# Included from the top CMakeLists.txt, so fizz_library's paths are the project's.
# Left out, with a note, where its libraries are not installed (scripts/install-deps.sh server).
find_package(PkgConfig)
if(NOT PKG_CONFIG_FOUND)
  message(STATUS "fizzlark-server left out: it needs pkg-config to find its libraries "
                 "(scripts/install-deps.sh server)")
  return()
endif()
find_package(SQLite3)
find_package(nlohmann_json 3 QUIET)
pkg_check_modules(SECCOMP IMPORTED_TARGET libseccomp)
find_package(Boost 1.74)
pkg_check_modules(HTTPLIB IMPORTED_TARGET cpp-httplib)  # the tests' clients
pkg_check_modules(LIBPQ IMPORTED_TARGET libpq)
find_package(Threads REQUIRED)
if(NOT SQLite3_FOUND OR NOT nlohmann_json_FOUND OR NOT SECCOMP_FOUND OR NOT Boost_FOUND)
  message(STATUS "fizzlark-server left out: it needs libsqlite3-dev, nlohmann-json3-dev, libseccomp-dev "
                 "and libboost-dev (scripts/install-deps.sh server)")
  return()
endif()

set(FIZZ_SERVER_STORE_DEPS fizz_replay SQLite::SQLite3)
set(FIZZ_SERVER_LEFT_OUT)
if(LIBPQ_FOUND)
  list(APPEND FIZZ_SERVER_STORE_DEPS PkgConfig::LIBPQ)
else()
  list(APPEND FIZZ_LEFT_OUT src/server/store/postgres_store.cpp server/store/postgres_store.h)
endif()
fizz_library(fizz_server_store DIRS src/server/store DEPS ${FIZZ_SERVER_STORE_DEPS})
if(LIBPQ_FOUND)
  target_compile_definitions(fizz_server_store PRIVATE FIZZ_WITH_POSTGRES=1)
endif()
fizz_library(fizz_server_sandbox DIRS src/server/sandbox DEPS PkgConfig::SECCOMP)
fizz_library(fizz_server_core DIRS src/server/core
             DEPS fizz_server_store fizz_server_sandbox fizz_game fizz_replay fizz_host fizz_fonts fizz_base
                  nlohmann_json::nlohmann_json
                  Threads::Threads)

# Where the installed server finds the game and the web edition's page, from where it is.
set(FIZZ_SERVER_BINDIR ${CMAKE_INSTALL_BINDIR} CACHE STRING "where fizzlark-server is installed")
if(FIZZ_SERVER_BINDIR STREQUAL "games")
  set(FIZZ_SERVER_BINDIR bin CACHE STRING "" FORCE)
endif()
file(RELATIVE_PATH FIZZ_SERVER_TO_GAME ${CMAKE_INSTALL_PREFIX}/${FIZZ_SERVER_BINDIR}
     ${CMAKE_INSTALL_FULL_BINDIR}/fizzlark)
file(RELATIVE_PATH FIZZ_SERVER_TO_SITE ${CMAKE_INSTALL_PREFIX}/${FIZZ_SERVER_BINDIR}
     ${CMAKE_INSTALL_FULL_DATADIR}/fizzlark/site)

add_executable(fizzlark-server src/server/app/main.cpp src/server/app/server_options.cpp
               src/server/app/http_front.cpp)
target_compile_options(fizzlark-server PRIVATE ${FIZZ_WARNINGS})
# GCC 12 sees null pointers in Asio's scheduler once it is inlined here; they are not there.
set_source_files_properties(src/server/app/http_front.cpp PROPERTIES COMPILE_OPTIONS -Wno-null-dereference)
target_include_directories(fizzlark-server PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(fizzlark-server PRIVATE fizz_server_core Boost::headers)
target_compile_definitions(fizzlark-server PRIVATE FIZZ_VERSION="${PROJECT_VERSION}"
  FIZZ_SERVER_TO_GAME="${FIZZ_SERVER_TO_GAME}" FIZZ_SERVER_TO_SITE="${FIZZ_SERVER_TO_SITE}"
  FIZZ_GAME_TO_DATA="${FIZZ_BIN_TO_DATA}")
add_dependencies(fizzlark-server fizzlark)

# The second Debian package: the program, its man page and a systemd unit.
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/dist/fizzlark-server.8.gz
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/dist
                   COMMAND sh -c "gzip -9n -c '${PROJECT_SOURCE_DIR}/dist/fizzlark-server.8' > '${PROJECT_BINARY_DIR}/dist/fizzlark-server.8.gz'"
                   DEPENDS dist/fizzlark-server.8 VERBATIM)
add_custom_target(fizzlark_server_docs ALL DEPENDS ${PROJECT_BINARY_DIR}/dist/fizzlark-server.8.gz)
install(TARGETS fizzlark-server RUNTIME DESTINATION ${FIZZ_SERVER_BINDIR} COMPONENT server)
install(FILES ${PROJECT_BINARY_DIR}/dist/fizzlark-server.8.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man8 COMPONENT server)
install(FILES dist/fizzlark-server.service DESTINATION lib/systemd/system COMPONENT server)
install(FILES dist/copyright ${PROJECT_BINARY_DIR}/dist/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/fizzlark-server COMPONENT server)
install(FILES dist/fizzlark-server.lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME fizzlark-server COMPONENT server)
