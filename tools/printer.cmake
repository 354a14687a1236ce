# The printer descriptions "printer.info" and the installation's print
# command "vxprint" they name (found beside them at run time).
set(VX_PRINTER_FILE ${VX_HOME}/printer.info)
set(VX_PRINT_COMMAND ${VX_HOME}/vxprint)
add_custom_command(
  OUTPUT ${VX_PRINTER_FILE}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/printer.info ${VX_PRINTER_FILE}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/printer.info
  COMMENT "Installing printer.info"
  VERBATIM)
add_custom_command(
  OUTPUT ${VX_PRINT_COMMAND}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/vxprint ${VX_PRINT_COMMAND}
  COMMAND chmod 0755 ${VX_PRINT_COMMAND}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/vxprint
  COMMENT "Installing vxprint"
  VERBATIM)
set_property(GLOBAL APPEND PROPERTY VX_DATA_OUTPUTS ${VX_PRINTER_FILE} ${VX_PRINT_COMMAND})
