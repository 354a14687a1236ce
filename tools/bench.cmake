# Benchmarks: one executable per bench/*.cpp, built when Google Benchmark is
# found. They are not tests: ctest does not run them. Run one with VORLEX set
# to the installation tree, e.g. VORLEX=build/x/vorlex build/x/bench_parse.
# Only in the optimised build with tests (VORLEX_BENCH).
if(VORLEX_BENCH)
  find_package(benchmark QUIET)
endif()
if(VORLEX_BENCH AND benchmark_FOUND)
  file(GLOB vx_bench_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/bench/*.cpp)
  # The window benchmarks use the test harness (tests/support/xtests.cmake).
  list(FILTER vx_bench_srcs EXCLUDE REGEX "bench_window\\.cpp$")
  foreach(src ${vx_bench_srcs})
    get_filename_component(name ${src} NAME_WE)
    add_executable(${name} ${src})
    target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)  # header-only test helpers
    target_link_libraries(${name} benchmark::benchmark ${VX_LINK})
    add_dependencies(${name} vxdata)
  endforeach()
endif()
# The floor programs: plain references the converters are measured against
# (bench/sylk_vs_floor.py); not benchmarks of the library, not tests.
if(VORLEX_BENCH)
  add_executable(sylk_text_floor ${CMAKE_SOURCE_DIR}/bench/floor/sylk_text_floor.cpp)
endif()
