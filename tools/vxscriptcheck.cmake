# Every menu item's command line of the start-up script compiles: checked
# at build time by running the script headless; lines that call the dialog
# library call functions it has.
add_executable(vxscriptcheck ${CMAKE_SOURCE_DIR}/tools/vxscriptcheck.cpp)
target_link_libraries(vxscriptcheck ${VX_LINK})
add_dependencies(vxscriptcheck vxgen)
set(VX_VXSCRIPT_STAMP ${CMAKE_BINARY_DIR}/generated/vxscript.checked)
add_custom_command(
  OUTPUT ${VX_VXSCRIPT_STAMP}
  COMMAND ${CMAKE_COMMAND} -E env VORLEX=${VX_HOME} $<TARGET_FILE:vxscriptcheck>
          ${CMAKE_SOURCE_DIR}/data/scripts/VXScript ${VX_VXSCRIPT_STAMP}
  DEPENDS vxscriptcheck ${CMAKE_SOURCE_DIR}/data/scripts/VXScript ${VX_HOME}/DG ${VX_CMDS_FILE}
  COMMENT "Compiling the menu items of VXScript"
  VERBATIM)
set_property(GLOBAL APPEND PROPERTY VX_DATA_OUTPUTS ${VX_VXSCRIPT_STAMP})
