# Tests of the drives module and of the drive tables of the text report.
volmar_add_test(test_format
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_format.cpp
  LIBS volmar_drives)
volmar_add_test(test_drive_services
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_drive_services.cpp ${CMAKE_CURRENT_SOURCE_DIR}/test_drives_machine.h
  LIBS volmar_drives)
volmar_add_test(test_drive_rules
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_drive_rules.cpp ${CMAKE_CURRENT_SOURCE_DIR}/test_drives_machine.h
  LIBS volmar_drives)
volmar_add_test(test_drive_machine
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_drive_machine.cpp ${CMAKE_CURRENT_SOURCE_DIR}/test_drives_machine.h
  LIBS volmar_drives)
volmar_add_test(test_inventory
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_inventory.cpp ${CMAKE_CURRENT_SOURCE_DIR}/test_drives_machine.h
  LIBS volmar_drives)
volmar_add_test(test_drive_tables
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_drive_tables.cpp
  LIBS volmar_drives)
volmar_add_test(test_drive_report
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_drive_report.cpp ${CMAKE_CURRENT_SOURCE_DIR}/../report/drive_report.cpp ${CMAKE_CURRENT_SOURCE_DIR}/test_drives_machine.h
  LIBS volmar_drives volmar_tree)
if(TARGET volmar-report)
  target_compile_definitions(test_drive_report PRIVATE VOLMAR_REPORT_PROGRAM="$<TARGET_FILE:volmar-report>")
  add_dependencies(test_drive_report volmar-report)
endif()
volmar_add_test(test_drive_mounts
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_drive_mounts.cpp ${CMAKE_CURRENT_SOURCE_DIR}/test_drives_machine.h
  LIBS volmar_drives)
