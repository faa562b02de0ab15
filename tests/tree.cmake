# Tests of the tree analysis: table and tree lines, scanner, selection pass,
# the tree window with its progress dialog, and the tree report.
volmar_add_test(test_tree_lines
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tree_lines.cpp
  LIBS volmar_tree_core Qt6::Core
  TIMEOUT 120)
volmar_add_test(test_scanner
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_scanner.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_tree_core Qt6::Core
  TIMEOUT 120)
volmar_add_test(test_selection_pass
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_selection_pass.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_tree_core Qt6::Core
  TIMEOUT 120)
volmar_add_test(test_tree_window
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tree_window.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_tree_ui
  TIMEOUT 180)
volmar_add_test(test_tree_report
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tree_report.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_report Qt6::Core
  TIMEOUT 120)
volmar_add_test(test_tree_paint
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tree_paint.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_tree_ui
  TIMEOUT 180)
# The same looks on a real X server, where the screen itself is read back.
find_program(VOLMAR_XVFB_RUN xvfb-run)
if(VOLMAR_XVFB_RUN)
  add_test(NAME test_tree_paint_xvfb
    COMMAND ${VOLMAR_XVFB_RUN} -a -s "-screen 0 1024x768x24 -nolisten tcp" $<TARGET_FILE:test_tree_paint>)
  set_tests_properties(test_tree_paint_xvfb PROPERTIES
    TIMEOUT 180
    ENVIRONMENT "QT_QPA_PLATFORM=xcb;ASAN_OPTIONS=detect_leaks=0:abort_on_error=1;UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
endif()
