# Test entries: the X server fixtures of the window tests, the helper
# library, and the CTest entries of each subsystem's test program.
#
# A test program's suites named Win* run in entries on servers without a
# window manager, suites named Mwm* in entries on servers with mwm. Every
# window entry has a server of its own (its own fixture), so window entries
# run side by side; the first entry runs every other suite.
set(VX_XFIXTURE ${CMAKE_SOURCE_DIR}/tests/support/xfixture.sh)

# A fixture fx: a server of its own in ${CMAKE_BINARY_DIR}/fx, with mwm when
# wm is "mwm".
function(vx_add_xfixture fx wm)
  add_test(NAME ${fx}_start COMMAND sh ${VX_XFIXTURE} start ${CMAKE_BINARY_DIR}/${fx} ${wm})
  add_test(NAME ${fx}_stop COMMAND sh ${VX_XFIXTURE} stop ${CMAKE_BINARY_DIR}/${fx})
  set_tests_properties(${fx}_start PROPERTIES FIXTURES_SETUP ${fx})
  set_tests_properties(${fx}_stop PROPERTIES FIXTURES_CLEANUP ${fx})
endfunction()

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

# Suites named here get an entry of their own (entry <sub>_<name>_mwm,
# where name is the suite's name without "Mwm", in lower case), so that they
# run beside the <sub>_mwm entry; the <sub>_mwm entry leaves them out.
set(VX_OWN_MWM_SUITES MwmMenuWindows MwmTypeAhead MwmTypeAheadBusy MwmTypeAheadMany MwmTypeAheadMore MwmTypeAheadRepaint MwmTypeAheadClick MwmTypeAheadCommands MwmTypeAheadFast MwmTypeAheadWindows MwmAbortRecalc MwmChartAbort MwmPointerFocus)

# Own suites whose server's mwm gives the keyboard to the window under the
# pointer.
set(VX_POINTER_MWM_SUITES MwmPointerFocus)

# Suites without a window that take long get an entry of their own
# (<sub>_<suite in lower case>), left out of the <sub> entry.
set(VX_OWN_SUITES GridEdge VxChart)

# Window entries that wait on their server longest are split into this many
# entries, each with its suites taken in turn from the sorted list of the
# group's suites, and each on a server of its own.
set(VX_SPLIT_ENTRIES
  shell_mwm=3 sheetwin_mwm=3 shell_window=3 charts_window=2 charts_mwm=2
  controls_window=2 sheetwin_window=2 files_mwm=2 graphics_window=2)

# One window entry: test program test_<sub> with a gtest filter, on a new
# fixture of its own.
function(vx_add_xentry sub name filter wm env)
  set(fx x_${name})
  vx_add_xfixture(${fx} "${wm}")
  add_test(NAME ${name} COMMAND test_${sub} --gtest_filter=${filter})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${env};VX_XDIR=${CMAKE_BINARY_DIR}/${fx}"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    FIXTURES_REQUIRED ${fx}
    RESOURCE_LOCK ${fx}
    COST 1000)
endfunction()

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
  # Long suites without a window run as entries of their own beside it.
  set(apart "")
  foreach(suite ${VX_OWN_SUITES})
    if(text MATCHES "TEST(_F|_P)?\\(${suite},")
      string(TOLOWER ${suite} name)
      add_test(NAME ${sub}_${name} COMMAND test_${sub} --gtest_filter=${suite}.*)
      set_tests_properties(${sub}_${name} PROPERTIES ENVIRONMENT "${env}"
        WORKING_DIRECTORY ${CMAKE_BINARY_DIR} COST 1000)
      string(APPEND apart ":${suite}.*")
    endif()
  endforeach()
  add_test(NAME ${sub} COMMAND test_${sub} --gtest_filter=-Win*:Mwm*${apart})
  set_tests_properties(${sub} PROPERTIES ENVIRONMENT "${env}" WORKING_DIRECTORY ${CMAKE_BINARY_DIR})
  set(own "")
  foreach(suite ${VX_OWN_MWM_SUITES})
    if(text MATCHES "TEST(_F|_P)?\\(${suite},")
      string(REGEX REPLACE "^Mwm" "" name ${suite})
      string(TOLOWER ${name} name)
      set(wm mwm)
      if(suite IN_LIST VX_POINTER_MWM_SUITES)
        set(wm mwm-pointer)
      endif()
      vx_add_xentry(${sub} ${sub}_${name}_mwm "${suite}.*" ${wm} "${env}")
      list(APPEND own ${suite})
    endif()
  endforeach()
  foreach(group Win Mwm)
    # The group's suites, each once, in sorted order.
    string(REGEX MATCHALL "TEST(_F|_P)?\\(${group}[A-Za-z0-9_]*," found "${text}")
    set(suites "")
    foreach(m ${found})
      string(REGEX REPLACE "^TEST(_F|_P)?\\((.*),$" "\\2" suite "${m}")
      if(NOT suite IN_LIST own)
        list(APPEND suites ${suite})
      endif()
    endforeach()
    if(NOT suites)
      continue()
    endif()
    list(REMOVE_DUPLICATES suites)
    list(SORT suites)
    if(group STREQUAL "Win")
      set(wm "")
      set(name ${sub}_window)
    else()
      set(wm mwm)
      set(name ${sub}_mwm)
    endif()
    set(parts 1)
    foreach(split ${VX_SPLIT_ENTRIES})
      if(split MATCHES "^${name}=([0-9]+)$")
        set(parts ${CMAKE_MATCH_1})
      endif()
    endforeach()
    list(LENGTH suites nsuites)
    if(parts GREATER nsuites)
      set(parts ${nsuites})
    endif()
    # The suites that other entries run: the own suites, and those dealt
    # out in turn to the first parts-1 parts. The last part runs the rest of
    # the group, so no test of the group is left out.
    set(taken "")
    foreach(suite ${own})
      string(APPEND taken ":${suite}.*")
    endforeach()
    math(EXPR dealt "${parts} - 1")
    foreach(k RANGE ${dealt})
      set(filter_${k} "")
    endforeach()
    set(i 0)
    foreach(suite ${suites})
      math(EXPR k "${i} % ${parts}")
      if(k LESS dealt)
        string(APPEND filter_${k} ":${suite}.*")
        string(APPEND taken ":${suite}.*")
      endif()
      math(EXPR i "${i} + 1")
    endforeach()
    if(dealt GREATER 0)
      math(EXPR lastdealt "${dealt} - 1")
      foreach(k RANGE ${lastdealt})
        string(SUBSTRING "${filter_${k}}" 1 -1 filter)
        math(EXPR n "${k} + 1")
        vx_add_xentry(${sub} ${name}${n} "${filter}" "${wm}" "${env}")
      endforeach()
    endif()
    set(filter "${group}*")
    if(taken)
      string(SUBSTRING "${taken}" 1 -1 taken)
      set(filter "${group}*-${taken}")
    endif()
    if(parts EQUAL 1)
      vx_add_xentry(${sub} ${name} "${filter}" "${wm}" "${env}")
    else()
      vx_add_xentry(${sub} ${name}${parts} "${filter}" "${wm}" "${env}")
    endif()
  endforeach()
endfunction()
