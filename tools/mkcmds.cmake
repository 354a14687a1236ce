# The commands file ".vorlex_cmds" and the header of token numbers, generated
# (and checked) from the readable source in data/commands.
add_executable(mkcmds ${CMAKE_SOURCE_DIR}/tools/mkcmds.cpp
                      $<TARGET_OBJECTS:vx_textsrc>
                      $<TARGET_OBJECTS:vx_toolchars>)
set(VX_CMDS_FILE ${VX_HOME}/.vorlex_cmds)
set(VX_TOKENS_H ${CMAKE_BINARY_DIR}/generated/vxtokens.h)
set(VX_CMDS_DUMP ${CMAKE_BINARY_DIR}/generated/vxcmds.dump)
file(GLOB vx_cmds_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/commands/*.txt)
add_custom_command(
  OUTPUT ${VX_CMDS_FILE} ${VX_TOKENS_H} ${VX_CMDS_DUMP}
  COMMAND mkcmds ${CMAKE_SOURCE_DIR}/data/commands ${VX_CMDS_FILE} ${VX_TOKENS_H}
          ${VX_CMDS_DUMP}
  DEPENDS mkcmds ${vx_cmds_sources}
  COMMENT "Checking data/commands and generating .vorlex_cmds"
  VERBATIM)
add_custom_target(vxcmds DEPENDS ${VX_CMDS_FILE} ${VX_TOKENS_H} ${VX_CMDS_DUMP})
add_dependencies(vxgen vxcmds)
set_property(GLOBAL APPEND PROPERTY VX_DATA_OUTPUTS ${VX_CMDS_FILE})
