# The message file ".vorlex_msgs", generated from data/messages.txt.
add_executable(mkmsgs ${CMAKE_SOURCE_DIR}/tools/mkmsgs.cpp
                      $<TARGET_OBJECTS:vx_textsrc>)
set(VX_MSGS_FILE ${VX_HOME}/.vorlex_msgs)
add_custom_command(
  OUTPUT ${VX_MSGS_FILE}
  COMMAND mkmsgs ${VX_MSGS_FILE} ${CMAKE_SOURCE_DIR}/data/messages.txt
  DEPENDS mkmsgs ${CMAKE_SOURCE_DIR}/data/messages.txt
  COMMENT "Generating .vorlex_msgs"
  VERBATIM)
set_property(GLOBAL APPEND PROPERTY VX_DATA_OUTPUTS ${VX_MSGS_FILE})
