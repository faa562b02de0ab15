add_test(NAME test_app_xvfb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/test_app_xvfb.sh $<TARGET_FILE:volmar>)
set_tests_properties(test_app_xvfb PROPERTIES
  TIMEOUT 180 SKIP_RETURN_CODE 77
  ENVIRONMENT "${VOLMAR_TEST_ENV}")

# The start of the real program without a reachable display.
volmar_add_test(test_app_start
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_app_start.cpp
  LIBS Qt6::Core
  TIMEOUT 120)
target_compile_definitions(test_app_start PRIVATE VOLMAR_PROGRAM="$<TARGET_FILE:volmar>")
add_dependencies(test_app_start volmar)
