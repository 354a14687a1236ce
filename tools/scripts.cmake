# The start-up scripts of data/scripts, copied into the installation tree.
file(GLOB vx_script_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/data/scripts/*)
foreach(src ${vx_script_sources})
  get_filename_component(nm ${src} NAME)
  add_custom_command(
    OUTPUT ${VX_HOME}/${nm}
    COMMAND ${CMAKE_COMMAND} -E copy ${src} ${VX_HOME}/${nm}
    DEPENDS ${src}
    COMMENT "Installing ${nm}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY VX_DATA_OUTPUTS ${VX_HOME}/${nm})
endforeach()
