# vxcalc: the headless driver of the engine that the tests and benchmarks
# use, built into the installation tree.
add_executable(vxcalc ${CMAKE_SOURCE_DIR}/tools/vxcalc.cpp ${CMAKE_SOURCE_DIR}/tools/vxcalc_files.cpp)
target_include_directories(vxcalc PRIVATE ${CMAKE_SOURCE_DIR}/tools)
target_link_libraries(vxcalc ${VX_LINK})
set_target_properties(vxcalc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VX_HOME})
add_dependencies(vxcalc vxgen)
# The engine tests run it: build it with them (their target is defined
# after the tools).
function(vx_vxcalc_deps)
  foreach(t test_engine test_script test_files)
    if(TARGET ${t})
      add_dependencies(${t} vxcalc)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER CALL vx_vxcalc_deps)
