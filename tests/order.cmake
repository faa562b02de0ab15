volmar_add_test(test_order_core
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_order_core.h
          ${CMAKE_CURRENT_SOURCE_DIR}/test_order_core.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/test_order_sheet.cpp
  LIBS volmar_order_core
  TIMEOUT 120)
volmar_add_test(test_order_dialog
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_order_dialog.h
          ${CMAKE_CURRENT_SOURCE_DIR}/test_order_dialog.cpp
          ${CMAKE_CURRENT_SOURCE_DIR}/test_order_print.cpp
  LIBS volmar_order_ui
  TIMEOUT 240)
volmar_add_test(test_quantity_edit
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_quantity_edit.cpp
  LIBS volmar_order_ui
  TIMEOUT 60)
