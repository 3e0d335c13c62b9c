# The browser edition: the web machine, the page and the site folder any static server can host.
fizz_library(fizz_web SOURCES src/platform/web/web_machine.cpp src/platform/web/page_bridge.cpp
                      src/platform/web/host_errors.cpp
             HEADERS platform/web/web_machine.h platform/web/page_bridge.h platform/web/host_errors.h
             DEPS fizz_realtime fizz_common fizz_page_address)
target_compile_definitions(fizz_web PUBLIC FIZZ_WITH_WEB=1)

target_link_libraries(fizzlark PRIVATE fizz_web)
target_link_options(fizzlark PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1 -sINITIAL_MEMORY=33554432
  -sFORCE_FILESYSTEM=1 -lidbfs.js
  -sEXIT_RUNTIME=1 -sENVIRONMENT=web)

# build/web/site: the page, the program and the shipped picture and font, nothing else.
set(site_dir ${CMAKE_BINARY_DIR}/site)
set(site_files)
foreach(page_file index.html board.js page.js touch.js page.css)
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
add_custom_target(site ALL DEPENDS ${site_files} ${site_dir}/fizzlark.js ${site_dir}/fizzlark.wasm)

# The 1,500-dot frame timing of bench/web/measure.py, in a page of its own under build/web/bench.
add_executable(frame_1500 ${CMAKE_CURRENT_SOURCE_DIR}/bench/web/frame_1500.cpp)
target_compile_options(frame_1500 PRIVATE ${FIZZ_WARNINGS})
target_link_libraries(frame_1500 PRIVATE fizz_game fizz_platform)
target_link_options(frame_1500 PRIVATE -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=web)
set_target_properties(frame_1500 PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/bench/web/frame_1500.html ${CMAKE_BINARY_DIR}/bench/index.html COPYONLY)
