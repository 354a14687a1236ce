# The printer descriptions "printer.info", copied from data/printer.info.
set(VX_PRINTER_FILE ${VX_HOME}/printer.info)
add_custom_command(
  OUTPUT ${VX_PRINTER_FILE}
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/printer.info ${VX_PRINTER_FILE}
  DEPENDS ${CMAKE_SOURCE_DIR}/data/printer.info
  COMMENT "Installing printer.info"
  VERBATIM)
set_property(GLOBAL APPEND PROPERTY VX_DATA_OUTPUTS ${VX_PRINTER_FILE})
