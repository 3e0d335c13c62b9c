# SPDX-License-Identifier: MIT
# The browser edition: the web machine, the page and the site folder any static server can host.
fizz_library(fizz_web SOURCES src/platform/web/web_machine.cpp src/platform/web/page_bridge.cpp
                      src/platform/web/host_errors.cpp
             HEADERS platform/web/web_machine.h platform/web/page_bridge.h platform/web/host_errors.h
             DEPS fizz_realtime fizz_common fizz_picture fizz_page_address fizz_page_pads)
target_compile_definitions(fizz_web PUBLIC FIZZ_WITH_WEB=1)

target_link_libraries(fizzlark PRIVATE fizz_web)
# Only what stands between main and a wait can unwind: the game's code, which reaches the
# machine through virtual calls (so indirect calls are not followed: everything else never
# waits), the machine classes between the game and the page, and the replay session's calls that
# end a watched run, some from inside the game's file calls (the machine's ending stores the
# folder, a wait). The session's small calls are inlined into the machine's before the list is
# matched, so the machine's entries cover them.
# Smaller and faster than instrumenting every function.
set(unwinding ${CMAKE_CURRENT_SOURCE_DIR}/web/unwinding.txt)
target_link_options(fizzlark PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sASYNCIFY_IGNORE_INDIRECT=1 -sASYNCIFY_ADD=@${unwinding}
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  -sEXIT_RUNTIME=1 -sENVIRONMENT=web -sMALLOC=emmalloc)
set_property(TARGET fizzlark APPEND PROPERTY LINK_DEPENDS ${unwinding})
# binaryen only warns about a pattern that matches no function: the link fails on it instead.
find_program(FIZZ_PYTHON NAMES python3 REQUIRED)
set_target_properties(fizzlark PROPERTIES
  CXX_LINKER_LAUNCHER "${FIZZ_PYTHON};${CMAKE_CURRENT_SOURCE_DIR}/web/check_unwinding.py")

# build/web/site: the page, the program and the shipped picture and font, nothing else.
set(site_dir ${CMAKE_BINARY_DIR}/site)
set(site_files)
set(page_files index.html page.js scores.js touch.js replays.js watching.js pads.js loader.js page.css manifest.webmanifest
               board.js sound_worklet.js)
foreach(page_file ${page_files})
  add_custom_command(OUTPUT ${site_dir}/${page_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/web/${page_file} ${site_dir}/${page_file}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/web/${page_file})
  list(APPEND site_files ${site_dir}/${page_file})
endforeach()
foreach(data_file fizzlark.002 fizzlark.003)
  add_custom_command(OUTPUT ${site_dir}/${data_file}
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/data/${data_file} ${site_dir}/${data_file}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/data/${data_file})
  list(APPEND site_files ${site_dir}/${data_file})
endforeach()
add_custom_command(OUTPUT ${site_dir}/fizzlark.js ${site_dir}/fizzlark.wasm
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:fizzlark>/fizzlark.js $<TARGET_FILE_DIR:fizzlark>/fizzlark.wasm ${site_dir}/
  DEPENDS fizzlark)

# The installed page's icons: the game's own art, drawn under node, written as PNG by Python.
add_executable(icon_pixels ${CMAKE_CURRENT_SOURCE_DIR}/web/icon_pixels.cpp)
target_compile_options(icon_pixels PRIVATE ${FIZZ_WARNINGS})
target_link_libraries(icon_pixels PRIVATE fizz_icon_art)
target_link_options(icon_pixels PRIVATE -sENVIRONMENT=node -sNODERAWFS=1 -sWASM_ASYNC_COMPILATION=0 -sALLOW_MEMORY_GROWTH=1)
find_program(FIZZ_PYTHON NAMES python3 REQUIRED)
foreach(size 192 512)
  add_custom_command(OUTPUT ${site_dir}/icon-${size}.png
    COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:icon_pixels> ${size} ${CMAKE_CURRENT_BINARY_DIR}/icon-${size}.rgba
    COMMAND ${FIZZ_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/web/rgba_png.py ${CMAKE_CURRENT_BINARY_DIR}/icon-${size}.rgba
            ${size} ${site_dir}/icon-${size}.png
    DEPENDS icon_pixels ${CMAKE_CURRENT_SOURCE_DIR}/web/rgba_png.py)
  list(APPEND site_files ${site_dir}/icon-${size}.png)
endforeach()
# The maskable one: the art in the middle 80 %, where every phone's mask leaves it whole.
add_custom_command(OUTPUT ${site_dir}/icon-maskable-512.png
  COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:icon_pixels> 408 ${CMAKE_CURRENT_BINARY_DIR}/icon-408.rgba
  COMMAND ${FIZZ_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/web/rgba_png.py ${CMAKE_CURRENT_BINARY_DIR}/icon-408.rgba
          408 ${site_dir}/icon-maskable-512.png 512
  DEPENDS icon_pixels ${CMAKE_CURRENT_SOURCE_DIR}/web/rgba_png.py)
list(APPEND site_files ${site_dir}/icon-maskable-512.png)

# The service worker keeps every other file of the site, under a version made of their digests.
set(kept_files ${page_files} fizzlark.002 fizzlark.003 fizzlark.js fizzlark.wasm icon-192.png icon-512.png
               icon-maskable-512.png)
string(REPLACE ";" "," kept_names "${kept_files}")
add_custom_command(OUTPUT ${site_dir}/sw.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${site_dir} -DFILES=${kept_names} -DIN=${CMAKE_CURRENT_SOURCE_DIR}/web/sw.js.in
          -DOUT=${site_dir}/sw.js -P ${CMAKE_CURRENT_SOURCE_DIR}/web/stamp_worker.cmake
  DEPENDS ${site_files} ${site_dir}/fizzlark.js ${site_dir}/fizzlark.wasm ${CMAKE_CURRENT_SOURCE_DIR}/web/sw.js.in
          ${CMAKE_CURRENT_SOURCE_DIR}/web/stamp_worker.cmake)
# Each file gzip-compressed beside it, for a server that sends those as they are (NAME.gz).
find_program(FIZZ_GZIP NAMES gzip REQUIRED)
set(packed_files)
foreach(file ${kept_files} sw.js)
  add_custom_command(OUTPUT ${site_dir}/${file}.gz
    COMMAND ${FIZZ_GZIP} -9 -n -k -f ${site_dir}/${file}
    DEPENDS ${site_dir}/${file})
  list(APPEND packed_files ${site_dir}/${file}.gz)
endforeach()
add_custom_target(site ALL DEPENDS ${site_files} ${site_dir}/fizzlark.js ${site_dir}/fizzlark.wasm ${site_dir}/sw.js
                  ${packed_files})

# The 1,500-dot frame timing of bench/web/measure.py, in a page of its own under build/web/bench.
add_executable(frame_1500 ${CMAKE_CURRENT_SOURCE_DIR}/bench/web/frame_1500.cpp)
target_compile_options(frame_1500 PRIVATE ${FIZZ_WARNINGS})
target_link_libraries(frame_1500 PRIVATE fizz_game fizz_platform)
target_link_options(frame_1500 PRIVATE -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web)
set_target_properties(frame_1500 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/bench/web/frame_1500.html ${CMAKE_BINARY_DIR}/bench/index.html COPYONLY)

# What runs once a game or less (options, files, replays, the page address) is built for size:
# the download is the page's start-up time. The game, the machine and the scaler keep speed.
foreach(cold fizz_config fizz_host fizz_replay fizz_page_address fizz_page_pads fizz_base)
  target_compile_options(${cold} PRIVATE -Oz)
endforeach()
