# Group arithmetic, projection drivers, certainty factors and coordinate
# descent (included by this folder's CMakeLists.txt).
add_library(sparse_proj STATIC sp_group.cpp sp_simd.cpp sp_project.cpp sp_thread3.cpp sp_stack.cpp sp_factors.cpp)
target_include_directories(sparse_proj PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(sparse_proj PUBLIC sparse vx_thread1 io_mem diag)
# The kernels' results must be the exact sequential sums: no fused
# multiply-adds where the code asks for two roundings.
target_compile_options(sparse_proj PRIVATE -ffp-contract=off)

add_cpp_test(test_proj SOURCES ${PROJECT_SOURCE_DIR}/tests/sparse/test_group.cpp
             ${PROJECT_SOURCE_DIR}/tests/sparse/test_proj.cpp
             ${PROJECT_SOURCE_DIR}/tests/sparse/test_factors.cpp LIBS sparse_proj)

# Benchmark (not a test): bench/sparse/run_proj_bench.sh.
add_executable(bench_proj EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/sparse/proj_bench.cpp)
target_link_libraries(bench_proj PRIVATE sparse_proj Threads::Threads)
set_target_properties(bench_proj PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)

# Benchmark (not a test): stacks, threads and blocks of the projection engine.
add_executable(bench_stack EXCLUDE_FROM_ALL ${PROJECT_SOURCE_DIR}/bench/sparse/stack_bench.cpp)
target_link_libraries(bench_stack PRIVATE sparse_proj)
set_target_properties(bench_stack PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
