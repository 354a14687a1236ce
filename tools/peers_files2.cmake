# The peer test of the SYLK, DIF and text files: Gnumeric's ssconvert,
# LibreOffice and SheetJS read what vxcalc writes, and vxcalc reads what
# they write. Label "peer"; SheetJS is installed under tests/files/peer.
if(VORLEX_TESTS)
  add_test(NAME files_peers COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/files/peer/f2_peers.py)
  set_tests_properties(files_peers PROPERTIES LABELS peer TIMEOUT 900
    ENVIRONMENT "VORLEX=${VX_HOME};HOME=${CMAKE_BINARY_DIR}")
endif()
