# The dialect corpus: files the peers wrote with their options, opened here
# and by the peers and compared cell by cell; and the table of functions
# whose meaning differs, checked against Gnumeric. Label "peer".
if(VORLEX_TESTS)
  add_test(NAME files_dialects_peers COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/files/dialects/check.py)
  set_tests_properties(files_dialects_peers PROPERTIES LABELS peer TIMEOUT 900 COST 2000
    ENVIRONMENT "VORLEX=${VX_HOME};HOME=${CMAKE_BINARY_DIR}")
  add_test(NAME files_funcgrid_peers COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/files/peer/funcgrid.py --check)
  set_tests_properties(files_funcgrid_peers PROPERTIES LABELS peer TIMEOUT 900
    ENVIRONMENT "VORLEX=${VX_HOME};HOME=${CMAKE_BINARY_DIR}")
endif()
