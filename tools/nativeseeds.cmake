# Seed files of the native reader's fuzz target, made by the writer.
add_executable(mknativeseeds ${CMAKE_SOURCE_DIR}/tools/mknativeseeds.cpp)
target_link_libraries(mknativeseeds ${VX_LINK})
add_dependencies(mknativeseeds vxgen)
set(VX_SEEDS_DIR ${CMAKE_BINARY_DIR}/seeds)
file(MAKE_DIRECTORY ${VX_SEEDS_DIR})
set(VX_NATIVE_SEEDS ${VX_SEEDS_DIR}/native-plain.vxs ${VX_SEEDS_DIR}/native-scrambled.vxs
                    ${VX_SEEDS_DIR}/native-first.vxs)
add_custom_command(
  OUTPUT ${VX_NATIVE_SEEDS}
  COMMAND ${CMAKE_COMMAND} -E env VORLEX=${VX_HOME} $<TARGET_FILE:mknativeseeds> ${VX_SEEDS_DIR}
  DEPENDS mknativeseeds ${VX_CMDS_FILE}
  COMMENT "Writing the native fuzz seeds"
  VERBATIM)
add_custom_target(nativeseeds DEPENDS ${VX_NATIVE_SEEDS})
if(TARGET fuzz_native)
  add_dependencies(fuzz_native nativeseeds)
endif()
