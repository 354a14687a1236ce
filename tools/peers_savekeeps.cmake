# The round-trip matrix of the foreign saves: every format against every
# kind of content, reopened here and in the peers. Label "peer".
if(VORLEX_TESTS)
  add_test(NAME files_savekeeps_peers COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/files/peer/savekeeps_peers.py)
  set_tests_properties(files_savekeeps_peers PROPERTIES LABELS peer TIMEOUT 900
    ENVIRONMENT "VORLEX=${VX_HOME};HOME=${CMAKE_BINARY_DIR}")
endif()
