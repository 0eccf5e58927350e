# Field-map gridding pair and spiral design; included by mri/CMakeLists.txt.

add_library(mri_fmg STATIC ${CMAKE_CURRENT_LIST_DIR}/fmg_gridding.cpp)
target_include_directories(mri_fmg PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(mri_fmg PUBLIC diag)

add_library(mri_spiral STATIC ${CMAKE_CURRENT_LIST_DIR}/spiral_design.cpp)
target_include_directories(mri_spiral PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(mri_spiral PUBLIC diag)

foreach(p fmg_forward fmg_adjoint)
  add_plugin(${p} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${p}.cpp LIBS mri_fmg diag
             HELP ${CMAKE_CURRENT_LIST_DIR}/${p}.m)
endforeach()
add_plugin(spiralvd SOURCES ${CMAKE_CURRENT_LIST_DIR}/spiralvd.cpp LIBS mri_spiral diag
           HELP ${CMAKE_CURRENT_LIST_DIR}/spiralvd.m)

set(_mri_tests ${PROJECT_SOURCE_DIR}/tests/mri)
if(EXISTS ${_mri_tests}/test_fmg.cpp)
  add_cpp_test(test_mri_fmg SOURCES ${_mri_tests}/test_fmg.cpp LIBS mri_fmg PLUGINS fmg_forward fmg_adjoint)
endif()
if(EXISTS ${_mri_tests}/test_spiralvd.cpp)
  add_cpp_test(test_mri_spiralvd SOURCES ${_mri_tests}/test_spiralvd.cpp LIBS mri_spiral PLUGINS spiralvd)
endif()
if(EXISTS ${_mri_tests}/fmg_test.m)
  add_octave_test(octave_mri_fmg FILE ${_mri_tests}/fmg_test.m)
endif()
if(EXISTS ${_mri_tests}/spiralvd_test.m)
  add_octave_test(octave_mri_spiralvd FILE ${_mri_tests}/spiralvd_test.m)
endif()
