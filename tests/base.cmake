# The UTF-8 reader and writer and the bridge between QString and UTF-8.
volmar_add_test(test_text
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_text.cpp
  LIBS volmar_base Qt6::Core)
