# The peer test of the SYLK, DIF and text files: Gnumeric's ssconvert,
# LibreOffice and SheetJS read what vxcalc writes, and vxcalc reads what
# they write. Label "peer"; SheetJS is installed under tests/files/peer.
if(VORLEX_TESTS)
  add_test(NAME files_peers COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/files/peer/f2_peers.py)
  set_tests_properties(files_peers PROPERTIES LABELS peer TIMEOUT 900
    ENVIRONMENT "VORLEX=${VX_HOME};HOME=${CMAKE_BINARY_DIR}")
endif()
# Values that cross with the peers unchanged: LibreOffice's SYLK, our DIF
# of formatted numbers and dates, the largest number through text.
if(VORLEX_TESTS)
  add_test(NAME files_values_peers COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/files/peer/values_peers.py)
  set_tests_properties(files_values_peers PROPERTIES LABELS peer TIMEOUT 900
    ENVIRONMENT "VORLEX=${VX_HOME};HOME=${CMAKE_BINARY_DIR}")
endif()
# Peers' files open whole with their values and what vxcalc writes reads
# back: Gnumeric's pictures and round trip, LibreOffice's functions.
if(VORLEX_TESTS)
  add_test(NAME files_keep_peers COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/files/peer/keep_peers.py)
  set_tests_properties(files_keep_peers PROPERTIES LABELS peer TIMEOUT 900
    ENVIRONMENT "VORLEX=${VX_HOME};HOME=${CMAKE_BINARY_DIR}")
endif()
