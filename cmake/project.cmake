# Helpers shared by every subsystem's CMakeLists.txt.
#
#   add_plugin(<name> SOURCES <gateway sources> [LIBS <core libraries>] [HELP <name>.m])
#     Builds the gateway twice from the same sources: <build>/hostplug/<name>.so
#     against our test host (for C++ tests) and <build>/mex/<name>.mex against
#     the interpreter's array interface. HELP is copied beside the .mex so that
#     `help <name>` works.
#
#   add_cpp_test(<name> SOURCES <files> [LIBS <libraries>] [PLUGINS <plug-ins>])
#     A GoogleTest executable registered with CTest (label cpp). PLUGINS are
#     built before the test runs.
#
#   add_octave_test(<name> FILE <test file .m> [PLUGINS <plug-ins>] [ENV <VAR=value> ...])
#     Runs the file's test blocks in a fresh headless octave-cli (label octave),
#     with MEX_DIR and the ENV settings in its environment.

function(add_plugin name)
  cmake_parse_arguments(P "" "HELP" "SOURCES;LIBS" ${ARGN})
  add_library(${name}_host MODULE ${P_SOURCES})
  target_include_directories(${name}_host PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/host)
  target_link_libraries(${name}_host PRIVATE mxhost ${P_LIBS})
  target_link_options(${name}_host PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin.map)
  set_target_properties(${name}_host PROPERTIES OUTPUT_NAME ${name} PREFIX "" SUFFIX ".so"
                        LIBRARY_OUTPUT_DIRECTORY ${HOST_PLUGIN_DIR})
  add_dependencies(host_plugins ${name}_host)
  if(OCTAVE_INCLUDE_DIR)
    add_library(${name}_mex MODULE ${P_SOURCES})
    target_include_directories(${name}_mex PRIVATE ${PROJECT_SOURCE_DIR} ${OCTAVE_INCLUDE_DIR})
    target_link_libraries(${name}_mex PRIVATE ${P_LIBS})
    target_link_options(${name}_mex PRIVATE -Wl,--version-script=${PROJECT_SOURCE_DIR}/cmake/plugin.map)
    set_target_properties(${name}_mex PROPERTIES OUTPUT_NAME ${name} PREFIX "" SUFFIX ".mex"
                          LIBRARY_OUTPUT_DIRECTORY ${MEX_DIR})
    add_dependencies(mex_plugins ${name}_mex)
  endif()
  if(P_HELP)
    configure_file(${P_HELP} ${MEX_DIR}/${name}.m COPYONLY)
  endif()
endfunction()

function(add_cpp_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;PLUGINS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  foreach(p ${T_PLUGINS})
    add_dependencies(${name} ${p}_host)
    target_link_libraries(${name} PRIVATE mxhost)
  endforeach()
  add_test(NAME ${name} COMMAND ${name} WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS cpp)
endfunction()

function(add_octave_test name)
  cmake_parse_arguments(T "" "FILE" "PLUGINS;ENV" ${ARGN})
  if(NOT OCTAVE_CLI)
    return()
  endif()
  add_test(NAME ${name}
           COMMAND ${OCTAVE_CLI} --norc --no-history --no-window-system -q --eval
                   "addpath('${MEX_DIR}'); addpath('${PROJECT_SOURCE_DIR}/tests/octave'); run_test_files('${T_FILE}')"
           WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set_tests_properties(${name} PROPERTIES LABELS octave ENVIRONMENT "MEX_DIR=${MEX_DIR};${T_ENV}")
endfunction()
