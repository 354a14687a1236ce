# The start-up script Startup.scv, compiled from data/startup into the
# installation tree.
add_executable(mkscript ${CMAKE_SOURCE_DIR}/tools/mkscript.cpp)
target_link_libraries(mkscript ${VX_LINK})
add_dependencies(mkscript vxgen)
set(VX_STARTUP_SCV ${VX_HOME}/Startup.scv)
add_custom_command(
  OUTPUT ${VX_STARTUP_SCV}
  COMMAND ${CMAKE_COMMAND} -E env VORLEX=${VX_HOME} $<TARGET_FILE:mkscript>
          ${CMAKE_SOURCE_DIR}/data/startup/Startup.scv ${VX_STARTUP_SCV}
  DEPENDS mkscript ${CMAKE_SOURCE_DIR}/data/startup/Startup.scv ${VX_CMDS_FILE}
  COMMENT "Compiling Startup.scv"
  VERBATIM)
set_property(GLOBAL APPEND PROPERTY VX_DATA_OUTPUTS ${VX_STARTUP_SCV})
