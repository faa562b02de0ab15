volmar_add_test(test_platform_windows
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_platform_windows.cpp
  LIBS volmar_platform)
# The yield on an event dispatcher without glib, which runs the loop at every
# yield.
add_test(NAME test_platform_windows_noglib
  COMMAND test_platform_windows yieldDeliversWhatAnotherThreadPosts)
set_tests_properties(test_platform_windows_noglib PROPERTIES
  TIMEOUT 60
  ENVIRONMENT "${VOLMAR_TEST_ENV};QT_NO_GLIB=1")
volmar_add_test(test_printer_channel
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_printer_channel.cpp
  LIBS volmar_platform)
volmar_add_test(test_printer_setup
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_printer_setup.cpp
  LIBS volmar_platform)
# The titles a window manager shows exist only on a real X server.
find_program(VOLMAR_XVFB_RUN xvfb-run)
if(VOLMAR_XVFB_RUN)
  add_test(NAME test_platform_windows_xvfb
    COMMAND ${VOLMAR_XVFB_RUN} -a env QT_QPA_PLATFORM=xcb $<TARGET_FILE:test_platform_windows>
            windowTitleIsExactlyTheCaption boxesSpeakGerman)
  set_tests_properties(test_platform_windows_xvfb PROPERTIES
    TIMEOUT 120
    ENVIRONMENT "${VOLMAR_TEST_ENV}")
endif()
