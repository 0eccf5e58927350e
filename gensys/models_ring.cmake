# Ring geometry models (3, 6, 7) and their tests.
target_sources(gensys PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sys_ring.cpp ${CMAKE_CURRENT_LIST_DIR}/sys03.cpp ${CMAKE_CURRENT_LIST_DIR}/sys06.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sys07.cpp)

set(RING_T ${PROJECT_SOURCE_DIR}/tests/gensys)
if(EXISTS ${RING_T}/test_ring_models.cpp)
  add_cpp_test(test_gensys_ring SOURCES ${RING_T}/test_ring_models.cpp LIBS gensys)
endif()
if(EXISTS ${RING_T}/gensys_ring_test.m)
  add_octave_test(octave_gensys_ring FILE ${RING_T}/gensys_ring_test.m)
endif()

add_executable(bench_gensys_ring EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/gensys/ring_bench.cpp)
target_link_libraries(bench_gensys_ring PRIVATE gensys)
set_target_properties(bench_gensys_ring PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
