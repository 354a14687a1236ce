# The printer descriptions "printer.info", made from data/printer.info with
# the path of the installation's print command, and that command "vxprint".
set(VX_PRINTER_FILE ${VX_HOME}/printer.info)
set(VX_PRINT_COMMAND ${VX_HOME}/vxprint)
if(VX_HOME MATCHES "[ \t\"]")
  message(WARNING "The installation path holds a blank or a quote: the shipped print command cannot be named in printer.info")
endif()
add_custom_command(
  OUTPUT ${VX_PRINTER_FILE}
  COMMAND ${CMAKE_COMMAND} -DIN=${CMAKE_SOURCE_DIR}/data/printer.info -DOUT=${VX_PRINTER_FILE}
          -DVXPRINT=${VX_PRINT_COMMAND} -P ${CMAKE_SOURCE_DIR}/tools/printer_info.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/data/printer.info ${CMAKE_SOURCE_DIR}/tools/printer_info.cmake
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
