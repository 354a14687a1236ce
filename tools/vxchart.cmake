# vxchart: the headless driver of the charts that the tests and benchmarks
# use, built into the installation tree.
add_executable(vxchart ${CMAKE_SOURCE_DIR}/tools/vxchart.cpp)
target_include_directories(vxchart PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(vxchart ${VX_LINK})
set_target_properties(vxchart PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VX_HOME})
add_dependencies(vxchart vxgen)
function(vx_vxchart_deps)
  if(TARGET test_charts)
    add_dependencies(test_charts vxchart)
  endif()
endfunction()
cmake_language(DEFER CALL vx_vxchart_deps)
