# Test entries: the X server fixtures of the window tests, the helper
# library, and the CTest entries of each subsystem's test program.
#
# A test program's suites named Win* run in a second entry on the fixture's
# server without a window manager, suites named Mwm* in a third on a server
# with mwm; each such entry requires its fixture and holds the display's
# resource lock. The first entry runs every other suite.
set(VX_XFIXTURE ${CMAKE_SOURCE_DIR}/tests/support/xfixture.sh)
foreach(fx xserver xmwm)
  set(extra "")
  if(fx STREQUAL "xmwm")
    set(extra mwm)
  endif()
  add_test(NAME ${fx}_start COMMAND sh ${VX_XFIXTURE} start ${CMAKE_BINARY_DIR}/${fx} ${extra})
  add_test(NAME ${fx}_stop COMMAND sh ${VX_XFIXTURE} stop ${CMAKE_BINARY_DIR}/${fx})
  set_tests_properties(${fx}_start PROPERTIES FIXTURES_SETUP ${fx})
  set_tests_properties(${fx}_stop PROPERTIES FIXTURES_CLEANUP ${fx})
endforeach()

file(GLOB vx_support_srcs CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/support/*.cpp)
add_library(vx_testsupport STATIC ${vx_support_srcs})
target_include_directories(vx_testsupport PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(vx_testsupport X11)

# The window benchmarks run the program through the harness.
if(VORLEX_BENCH AND benchmark_FOUND)
  add_executable(bench_window ${CMAKE_SOURCE_DIR}/bench/bench_window.cpp)
  target_include_directories(bench_window PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_link_libraries(bench_window benchmark::benchmark vx_testsupport)
  add_dependencies(bench_window vorlex)
endif()

# Suites named here get an entry of their own on a server of their own with
# mwm (entry <sub>_<name>_mwm, fixture xmwm_<name>, where name is the suite's
# name without "Mwm", in lower case), so that they run beside the <sub>_mwm
# entry; the <sub>_mwm entry leaves them out.
set(VX_OWN_MWM_SUITES MwmMenuWindows MwmTypeAhead MwmTypeAheadBusy)

# The entries of test program test_<sub> built from srcs.
function(vx_add_test_entries sub srcs)
  set(env "VORLEX=${VX_HOME};VX_SOURCE_DIR=${CMAKE_SOURCE_DIR};VX_BINARY_DIR=${CMAKE_BINARY_DIR}")
  list(APPEND env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/support/lsan.supp:print_suppressions=0")
  # Only failures are printed, so that a failing entry's output is short.
  list(APPEND env "GTEST_BRIEF=1")
  set(text "")
  foreach(f ${srcs})
    file(READ ${f} t)
    string(APPEND text "${t}")
  endforeach()
  target_link_libraries(test_${sub} vx_testsupport)
  if(TARGET vorlex)
    add_dependencies(test_${sub} vorlex)
  endif()
  add_test(NAME ${sub} COMMAND test_${sub} --gtest_filter=-Win*:Mwm*)
  set_tests_properties(${sub} PROPERTIES ENVIRONMENT "${env}" WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set(own "")
  foreach(suite ${VX_OWN_MWM_SUITES})
    if(text MATCHES "TEST(_F|_P)?\\(${suite},")
      string(REGEX REPLACE "^Mwm" "" name ${suite})
      string(TOLOWER ${name} name)
      set(fx xmwm_${name})
      add_test(NAME ${fx}_start COMMAND sh ${VX_XFIXTURE} start ${CMAKE_BINARY_DIR}/${fx} mwm)
      add_test(NAME ${fx}_stop COMMAND sh ${VX_XFIXTURE} stop ${CMAKE_BINARY_DIR}/${fx})
      set_tests_properties(${fx}_start PROPERTIES FIXTURES_SETUP ${fx})
      set_tests_properties(${fx}_stop PROPERTIES FIXTURES_CLEANUP ${fx})
      add_test(NAME ${sub}_${name}_mwm COMMAND test_${sub} --gtest_filter=${suite}.*)
      set_tests_properties(${sub}_${name}_mwm PROPERTIES
        ENVIRONMENT "${env};VX_XDIR=${CMAKE_BINARY_DIR}/${fx}"
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        FIXTURES_REQUIRED ${fx}
        RESOURCE_LOCK ${fx})
      string(APPEND own ":${suite}.*")
    endif()
  endforeach()
  foreach(group Win Mwm)
    if(text MATCHES "TEST(_F|_P)?\\(${group}")
      if(group STREQUAL "Win")
        set(fx xserver)
        set(name ${sub}_window)
      else()
        set(fx xmwm)
        set(name ${sub}_mwm)
      endif()
      set(filter ${group}*)
      if(group STREQUAL "Mwm" AND own)
        set(filter "${group}*-${own}")
        string(REPLACE "-:" "-" filter "${filter}")
      endif()
      add_test(NAME ${name} COMMAND test_${sub} --gtest_filter=${filter})
      set_tests_properties(${name} PROPERTIES
        ENVIRONMENT "${env};VX_XDIR=${CMAKE_BINARY_DIR}/${fx}"
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
        FIXTURES_REQUIRED ${fx}
        RESOURCE_LOCK ${fx})
    endif()
  endforeach()
endfunction()
