volmar_add_test(test_platform_windows
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_platform_windows.cpp
  LIBS volmar_platform)
volmar_add_test(test_printer_channel
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_printer_channel.cpp
  LIBS volmar_platform)
