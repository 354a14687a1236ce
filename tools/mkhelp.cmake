# The help compiler and the program's own help file "VrlxHelp", compiled
# (and checked) from the readable sources in data/help in every build.
add_executable(mkhelp ${CMAKE_SOURCE_DIR}/tools/mkhelp.cpp
                      $<TARGET_OBJECTS:vx_textsrc>
                      ${CMAKE_SOURCE_DIR}/src/help/cwistrcmp.cpp
                      $<TARGET_OBJECTS:vx_toolchars>)
target_include_directories(mkhelp PRIVATE ${CMAKE_SOURCE_DIR}/tools)
set(VX_HELP_FILE ${VX_HOME}/VrlxHelp)
file(GLOB vx_help_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/help/*.txt)
list(SORT vx_help_sources)
add_custom_command(
  OUTPUT ${VX_HELP_FILE}
  COMMAND mkhelp ${VX_HELP_FILE} ${vx_help_sources}
  DEPENDS mkhelp ${vx_help_sources}
  COMMENT "Checking data/help and compiling VrlxHelp"
  VERBATIM)
set_property(GLOBAL APPEND PROPERTY VX_DATA_OUTPUTS ${VX_HELP_FILE})
# The help tests run the compiler on sources of their own.
function(vx_mkhelp_deps)
  if(TARGET test_help)
    add_dependencies(test_help mkhelp)
  endif()
endfunction()
cmake_language(DEFER CALL vx_mkhelp_deps)
# A small compiled help file seeds the reader's fuzz target beside VrlxHelp.
if(VORLEX_TESTS)
  set(VX_HELP_SEED ${CMAKE_BINARY_DIR}/help_seed.hlp)
  add_custom_command(
    OUTPUT ${VX_HELP_SEED}
    COMMAND mkhelp ${VX_HELP_SEED} ${CMAKE_SOURCE_DIR}/fuzz/help_seed.txt
    DEPENDS mkhelp ${CMAKE_SOURCE_DIR}/fuzz/help_seed.txt
    COMMENT "Compiling the help fuzz seed"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VX_DATA_OUTPUTS ${VX_HELP_SEED})
endif()
