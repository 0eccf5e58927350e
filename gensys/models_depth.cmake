# Geometry models 0, 1, 4, 10 and 12 (image-domain blur, responses from a
# file, and the depth-dependent detector responses), and their tests.
target_sources(gensys PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sys00.cpp ${CMAKE_CURRENT_LIST_DIR}/sys01.cpp ${CMAKE_CURRENT_LIST_DIR}/sys04.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sys10.cpp ${CMAKE_CURRENT_LIST_DIR}/sys12.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sys_depth_util.cpp)

set(DEPTH_T ${PROJECT_SOURCE_DIR}/tests/gensys)
add_cpp_test(test_gensys_depth SOURCES ${DEPTH_T}/test_depth_image.cpp ${DEPTH_T}/test_depth_response.cpp
             ${DEPTH_T}/test_depth_gen.cpp LIBS gensys)
# The once-only warning flags live as long as the process: their test runs alone.
add_cpp_test(test_gensys_depth_once SOURCES ${DEPTH_T}/test_depth_once.cpp LIBS gensys)
# Generation through the sysmatop plug-in's "vlm:gensys".
add_octave_test(octave_gensys_depth FILE ${DEPTH_T}/depth_test.m)

add_executable(bench_gensys_depth EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/gensys/depth_bench.cpp)
target_link_libraries(bench_gensys_depth PRIVATE gensys)
set_target_properties(bench_gensys_depth PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
