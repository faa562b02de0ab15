volmar_add_test(test_main_window
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_main_window.cpp
  LIBS volmar_views_main)
