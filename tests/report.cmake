# Tests of the report program as a program: its command line and its export.
if(TARGET volmar-report)
  volmar_add_test(test_report_cli
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_report_cli.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    LIBS Qt6::Core volmar_base
    TIMEOUT 180)
  volmar_add_test(test_tree_export
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tree_export.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    LIBS Qt6::Core
    TIMEOUT 180)
  volmar_add_test(test_saved_scan
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_saved_scan.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    LIBS Qt6::Core
    TIMEOUT 300)
  volmar_add_test(test_saved_scan_sources
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_saved_scan_sources.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    LIBS Qt6::Core
    TIMEOUT 180)
  volmar_add_test(test_compare_formats
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_compare_formats.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    LIBS Qt6::Core
    TIMEOUT 120)
  volmar_add_test(test_du_listing
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_du_listing.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    LIBS Qt6::Core volmar_base
    TIMEOUT 180)
  target_compile_definitions(test_du_listing PRIVATE
    VOLMAR_MAN_PAGE="${CMAKE_SOURCE_DIR}/packaging/man/volmar-report.1.in")
  foreach(test test_report_cli test_tree_export test_saved_scan test_compare_formats test_saved_scan_sources
               test_du_listing)
    target_compile_definitions(${test} PRIVATE VOLMAR_REPORT_PROGRAM="$<TARGET_FILE:volmar-report>"
                                               VOLMAR_VERSION="${PROJECT_VERSION}")
    add_dependencies(${test} volmar-report)
  endforeach()
endif()
