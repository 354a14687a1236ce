# Fuzz target of three-dimensional chart records laid out, drawn through the
# tests' recording driver and picked.
if(VORLEX_TESTS)
  add_executable(fuzz_charts3d ${CMAKE_SOURCE_DIR}/fuzz/fuzz_charts3d.cpp $<TARGET_OBJECTS:vx_fuzzdriver>)
  target_include_directories(fuzz_charts3d PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(fuzz_charts3d vx_testsupport ${VX_LINK})
  add_dependencies(fuzz_charts3d vxdata)
  add_test(NAME fuzz_charts3d COMMAND fuzz_charts3d --iterations 1500 ${CMAKE_SOURCE_DIR}/fuzz/eval_seeds.txt)
  set_tests_properties(fuzz_charts3d PROPERTIES ENVIRONMENT "VORLEX=${VX_HOME}")
endif()
