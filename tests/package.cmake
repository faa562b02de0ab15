# The installation and the Debian package: layout, links, desktop entry,
# metadata, icon, manual pages, the package's contents and dependencies.
add_test(NAME test_package
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/test_package.sh ${CMAKE_BINARY_DIR})
set_tests_properties(test_package PROPERTIES
  TIMEOUT 900 SKIP_RETURN_CODE 77
  ENVIRONMENT "${VOLMAR_TEST_ENV}")
