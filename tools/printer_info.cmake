# Run as a script by printer.cmake: writes OUT from IN with @VXPRINT@
# replaced by the path VXPRINT.
if(NOT CMAKE_SCRIPT_MODE_FILE)
  return()
endif()
cmake_policy(SET CMP0053 NEW)
file(READ ${IN} text)
string(REPLACE [=[@VXPRINT@]=] "${VXPRINT}" text "${text}")
file(WRITE ${OUT} "${text}")
