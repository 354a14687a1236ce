# Seed files of the BIFF and Lotus fuzz targets, made from the formats'
# layouts by a small writer.
add_executable(mkf3seeds ${CMAKE_SOURCE_DIR}/tools/mkf3seeds.cpp)
set(VX_F3_SEEDS_DIR ${CMAKE_BINARY_DIR}/seeds)
file(MAKE_DIRECTORY ${VX_F3_SEEDS_DIR})
set(VX_F3_SEEDS ${VX_F3_SEEDS_DIR}/f3-biff.xls ${VX_F3_SEEDS_DIR}/f3-lotus.wk1 ${VX_F3_SEEDS_DIR}/f3-bcode.bin
                ${VX_F3_SEEDS_DIR}/f3-lcode.bin)
add_custom_command(
  OUTPUT ${VX_F3_SEEDS}
  COMMAND $<TARGET_FILE:mkf3seeds> ${VX_F3_SEEDS_DIR}
  DEPENDS mkf3seeds
  COMMENT "Writing the BIFF and Lotus fuzz seeds"
  VERBATIM)
add_custom_target(f3seeds DEPENDS ${VX_F3_SEEDS})
foreach(t f3_biff f3_lotus f3_unparseb f3_infix)
  if(TARGET fuzz_${t})
    add_dependencies(fuzz_${t} f3seeds)
  endif()
endforeach()
