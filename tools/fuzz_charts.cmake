# Fuzz target of chart records with random fields (seeded with any bytes).
add_executable(fuzz_charts ${CMAKE_SOURCE_DIR}/fuzz/fuzz_charts.cpp $<TARGET_OBJECTS:vx_fuzzdriver>)
target_link_libraries(fuzz_charts ${VX_LINK})
if(VORLEX_TESTS)
  add_test(NAME fuzz_charts COMMAND fuzz_charts --iterations 20000 ${CMAKE_SOURCE_DIR}/fuzz/eval_seeds.txt)
  set_tests_properties(fuzz_charts PROPERTIES ENVIRONMENT "VORLEX=${VX_HOME}")
endif()
