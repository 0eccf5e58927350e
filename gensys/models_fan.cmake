# Fan-beam geometry models (8, 13 to 18) and their tests.
target_sources(gensys PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/sys08.cpp ${CMAKE_CURRENT_LIST_DIR}/sys13.cpp ${CMAKE_CURRENT_LIST_DIR}/sys14.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sys15.cpp ${CMAKE_CURRENT_LIST_DIR}/sys16.cpp ${CMAKE_CURRENT_LIST_DIR}/sys17.cpp
  ${CMAKE_CURRENT_LIST_DIR}/sys18.cpp)

set(FAN_T ${PROJECT_SOURCE_DIR}/tests/gensys)
if(EXISTS ${FAN_T}/test_fan_models.cpp)
  add_cpp_test(test_gensys_fan SOURCES ${FAN_T}/test_fan_models.cpp LIBS gensys)
endif()
# The once-only warning flags live as long as the process: their test runs alone.
if(EXISTS ${FAN_T}/test_fan_once.cpp)
  add_cpp_test(test_gensys_fan_once SOURCES ${FAN_T}/test_fan_once.cpp LIBS gensys)
endif()
if(EXISTS ${FAN_T}/gensys_fan_test.m)
  add_octave_test(octave_gensys_fan FILE ${FAN_T}/gensys_fan_test.m)
endif()

add_executable(bench_gensys_fan EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/gensys/fan_bench.cpp)
target_link_libraries(bench_gensys_fan PRIVATE gensys)
set_target_properties(bench_gensys_fan PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
