# The main window under the offscreen platform on a screen wide enough for
# the widest drive tables, the refusal on a small screen, and the exposure of
# the window on a real X server.
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/screen_wide.json
  "{\"screens\":[{\"name\":\"wide\",\"x\":0,\"y\":0,\"width\":1280,\"height\":1024,\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}")
file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/screen_small.json
  "{\"screens\":[{\"name\":\"small\",\"x\":0,\"y\":0,\"width\":800,\"height\":599,\"logicalDpi\":96,\"logicalBaseDpi\":96,\"dpr\":1}]}")
volmar_add_test(test_main_window
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_main_window.cpp
  LIBS volmar_views_main
  ENV "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_BINARY_DIR}/screen_wide.json")
add_test(NAME test_main_window_small_screen COMMAND test_main_window refusalShowsEachLineWhole)
set_tests_properties(test_main_window_small_screen PROPERTIES TIMEOUT 120
  ENVIRONMENT "${VOLMAR_TEST_ENV};QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_BINARY_DIR}/screen_small.json")
find_program(VOLMAR_XVFB_RUN xvfb-run)
if(VOLMAR_XVFB_RUN)
  add_test(NAME test_main_window_x11
    COMMAND ${VOLMAR_XVFB_RUN} -a -s "-screen 0 1280x1024x24"
            $<TARGET_FILE:test_main_window> draggedColumnsStayUntilUncovered tabLeavesTheGrid bigDrivesShowEveryColumnWhole)
  set_tests_properties(test_main_window_x11 PROPERTIES TIMEOUT 120
    ENVIRONMENT "${VOLMAR_TEST_ENV};QT_QPA_PLATFORM=xcb")
endif()
# The windows from the keyboard: keys on a drive row, Tab through the main
# window, the tree window and the order form, the depth scroll bar by keys.
# Focus and its drawing are those of a real X server.
volmar_add_test(test_keyboard
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_keyboard.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/tree_window_test_support.h
  LIBS volmar_views_main volmar_order_ui
  TIMEOUT 180)
add_test(NAME test_keyboard_xvfb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run_on_xvfb.sh $<TARGET_FILE:test_keyboard>)
set_tests_properties(test_keyboard_xvfb PROPERTIES
  TIMEOUT 180 SKIP_RETURN_CODE 77
  ENVIRONMENT "${VOLMAR_TEST_ENV}")

# The window on a machine with a mount that answers late and one that never
# does (a machine file, asked by the helper as the real machine is).
volmar_add_test(test_main_window_start
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_main_window_start.cpp
  LIBS volmar_views_main
  ENV "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_CURRENT_BINARY_DIR}/screen_wide.json")
