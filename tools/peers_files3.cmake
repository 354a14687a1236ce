# The peer test of the BIFF 2 and Lotus files: xlrd checks our BIFF
# fixtures, ssconvert, LibreOffice and SheetJS read them and our WKS and
# WK1 files, and vxcalc reads SheetJS's. Label "peer".
if(VORLEX_TESTS)
  add_test(NAME files3_peers COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/files/peer/f3_peers.py)
  set_tests_properties(files3_peers PROPERTIES LABELS peer TIMEOUT 900
    ENVIRONMENT "VORLEX=${VX_HOME};HOME=${CMAKE_BINARY_DIR}")
endif()
