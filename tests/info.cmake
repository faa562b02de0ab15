# The information windows: reading VOLMAR.TXT and the page texts (no
# widgets), the documentation viewer and the product information dialog.
volmar_add_test(test_info_core
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_info_core.cpp
  LIBS volmar_info_core
  TIMEOUT 60)
volmar_add_test(test_doc_viewer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_doc_viewer.cpp
  LIBS volmar_info
  TIMEOUT 120)
volmar_add_test(test_about_dialog
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_about_dialog.h
          ${CMAKE_CURRENT_SOURCE_DIR}/test_about_dialog.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/test_about_print.cpp
  LIBS volmar_info
  TIMEOUT 180)
# The viewer's own test reads the copy of VOLMAR.TXT beside the test programs.
add_dependencies(test_doc_viewer volmar_documentation)
