add_test(NAME test_app_xvfb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/test_app_xvfb.sh $<TARGET_FILE:volmar>)
set_tests_properties(test_app_xvfb PROPERTIES
  TIMEOUT 180 SKIP_RETURN_CODE 77
  ENVIRONMENT "${VOLMAR_TEST_ENV}")
