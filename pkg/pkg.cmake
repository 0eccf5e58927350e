# The Octave package (make package) and the tests of the three ways to
# install: the package, make install and build_plugins.m.
add_custom_target(octave_package
  COMMAND ${CMAKE_COMMAND} -DROOT=${PROJECT_SOURCE_DIR} -DOUT=${CMAKE_BINARY_DIR} -DVERSION=${PROJECT_VERSION}
          -P ${PROJECT_SOURCE_DIR}/pkg/package.cmake
  VERBATIM)

set(_t ${PROJECT_SOURCE_DIR}/tests/install)
add_test(NAME plugin_list
         COMMAND ${CMAKE_COMMAND} -DGENERATED=${CMAKE_BINARY_DIR}/plugins.txt
                 -DLISTED=${PROJECT_SOURCE_DIR}/pkg/plugins.txt -P ${_t}/compare_list.cmake)
set_tests_properties(plugin_list PROPERTIES LABELS install)
if(OCTAVE_CLI AND OCTAVE_INCLUDE_DIR)
  # These compile every plug-in from its sources, as users do: they start
  # first, beside the short tests.
  add_test(NAME install_tree COMMAND bash ${_t}/install_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  add_test(NAME octave_package
           COMMAND bash ${_t}/package_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
  add_test(NAME build_plugins COMMAND bash ${_t}/build_plugins_test.sh ${PROJECT_SOURCE_DIR} ${CMAKE_BINARY_DIR})
  set_tests_properties(install_tree octave_package build_plugins PROPERTIES LABELS install TIMEOUT 1200)
  set_tests_properties(octave_package build_plugins PROPERTIES COST 1000)
  # Both run make in the build folder: one at a time.
  set_tests_properties(install_tree octave_package PROPERTIES RESOURCE_LOCK build_folder)
endif()
