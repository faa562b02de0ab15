# Tests of the treemap: the layout, what the scan keeps and the compare
# without a window; the window "Flächenbild" off screen and on a real X
# server; the page of volmar-report in Debian's chromium.
volmar_add_test(test_treemap_core
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_treemap_core.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_treemap Qt6::Core
  TIMEOUT 120)
# playwright-core comes from npm into the build folder (scripts/test.sh).
add_test(NAME test_treemap_page
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/test_treemap_page.sh $<TARGET_FILE:volmar-report>
    ${CMAKE_BINARY_DIR}/node/node_modules)
set_tests_properties(test_treemap_page PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
volmar_add_test(test_treemap_window
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_treemap_window.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/tree_window_test_support.h
  LIBS volmar_views_tree
  TIMEOUT 180)
# The same on a real X server, where clicks, keys and the screen are real.
add_test(NAME test_treemap_window_xvfb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run_on_xvfb.sh $<TARGET_FILE:test_treemap_window>)
set_tests_properties(test_treemap_window_xvfb PROPERTIES
  TIMEOUT 180 SKIP_RETURN_CODE 77
  ENVIRONMENT "${VOLMAR_TEST_ENV}")
