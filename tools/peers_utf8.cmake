# UTF-8 files of the peers: Gnumeric's, LibreOffice's and SheetJS's text
# and LibreOffice's SYLK open with their letters; our files and a Latin-1
# one read as before. Label "peer".
if(VORLEX_TESTS)
  add_test(NAME files_utf8_peers COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/files/peer/utf8_peers.py)
  set_tests_properties(files_utf8_peers PROPERTIES LABELS peer TIMEOUT 900
    ENVIRONMENT "VORLEX=${VX_HOME};HOME=${CMAKE_BINARY_DIR}")
endif()
