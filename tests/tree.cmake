# Tests of the tree analysis: table and tree lines, scanner, selection pass,
# the tree window with its progress dialog, and the tree report.
volmar_add_test(test_tree_lines
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tree_lines.cpp
  LIBS volmar_tree Qt6::Core
  TIMEOUT 120)
volmar_add_test(test_scanner
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_scanner.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_tree Qt6::Core
  TIMEOUT 120)
volmar_add_test(test_selection_pass
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_selection_pass.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_tree volmar_platform
  TIMEOUT 120)
volmar_add_test(test_branch_edit
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_branch_edit.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_tree Qt6::Core
  TIMEOUT 120)
volmar_add_test(test_tree_window
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tree_window.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/tree_window_test_support.h
  LIBS volmar_views_tree
  TIMEOUT 180)
volmar_add_test(test_tree_actions
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tree_actions.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/tree_window_test_support.h
  LIBS volmar_views_tree
  TIMEOUT 180)
# The menu, its focus and the X selection on a real X server.
add_test(NAME test_tree_actions_xvfb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run_on_xvfb.sh $<TARGET_FILE:test_tree_actions>)
set_tests_properties(test_tree_actions_xvfb PROPERTIES
  TIMEOUT 180 SKIP_RETURN_CODE 77
  ENVIRONMENT "${VOLMAR_TEST_ENV}")
volmar_add_test(test_tree_depth
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tree_depth.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/tree_window_test_support.h
  LIBS volmar_views_tree
  TIMEOUT 180)
volmar_add_test(test_tree_report
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tree_report.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_report Qt6::Core
  TIMEOUT 120)
volmar_add_test(test_read_ahead
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_read_ahead.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_tree Qt6::Core
  TIMEOUT 180)
volmar_add_test(test_mount_identity
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_mount_identity.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_tree Qt6::Core
  TIMEOUT 180)
volmar_add_test(test_tree_paint
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tree_paint.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/tree_window_test_support.h
  LIBS volmar_views_tree
  TIMEOUT 180)
# The same looks on a real X server, where the screen itself is read back.
add_test(NAME test_tree_paint_xvfb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run_on_xvfb.sh $<TARGET_FILE:test_tree_paint>)
set_tests_properties(test_tree_paint_xvfb PROPERTIES
  TIMEOUT 180 SKIP_RETURN_CODE 77
  ENVIRONMENT "${VOLMAR_TEST_ENV}")
volmar_add_test(test_tree_looks
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tree_looks.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/tree_window_test_support.h
  LIBS volmar_views_tree
  TIMEOUT 120)
add_test(NAME test_tree_looks_xvfb
  COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run_on_xvfb.sh $<TARGET_FILE:test_tree_looks>)
set_tests_properties(test_tree_looks_xvfb PROPERTIES
  TIMEOUT 120 SKIP_RETURN_CODE 77
  ENVIRONMENT "${VOLMAR_TEST_ENV}")
volmar_add_test(test_saved_scan_reader
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_saved_scan_reader.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_saved Qt6::Core
  TIMEOUT 120)
volmar_add_test(test_export_writer
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_export_writer.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_saved Qt6::Core
  TIMEOUT 120)
volmar_add_test(test_saved_scan_window
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_saved_scan_window.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/tree_window_test_support.h
  LIBS volmar_views_tree
  TIMEOUT 180)

# FUSE file systems that are slow, fail halfway or never answer, for the
# tests of the read-ahead and the report (skipped where it is not built).
find_package(PkgConfig)
if(PkgConfig_FOUND)
  pkg_check_modules(FUSE3 IMPORTED_TARGET fuse3)
endif()
if(FUSE3_FOUND)
  add_executable(volmar-fuse-fixture ${CMAKE_CURRENT_SOURCE_DIR}/fuse_fixture.cpp)
  target_link_libraries(volmar-fuse-fixture PRIVATE PkgConfig::FUSE3)
  set(VOLMAR_FUSE_FIXTURE $<TARGET_FILE:volmar-fuse-fixture>)
else()
  set(VOLMAR_FUSE_FIXTURE "")
endif()

# Storage that is slow, fails halfway or never answers: FUSE fixtures under
# the scan, the report and the export, and the child process that lets the
# caller go while a thread hangs.
add_executable(volmar-child-probe ${CMAKE_CURRENT_SOURCE_DIR}/child_process_probe.cpp)
target_link_libraries(volmar-child-probe PRIVATE volmar_base Threads::Threads)
volmar_add_test(test_hard_storage
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_hard_storage.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
  LIBS volmar_tree Qt6::Core
  TIMEOUT 240)
target_compile_definitions(test_hard_storage PRIVATE
  VOLMAR_FUSE_FIXTURE="${VOLMAR_FUSE_FIXTURE}"
  VOLMAR_REPORT_PROGRAM="$<TARGET_FILE:volmar-report>"
  VOLMAR_CHILD_PROBE="$<TARGET_FILE:volmar-child-probe>")
add_dependencies(test_hard_storage volmar-report volmar-child-probe)
if(FUSE3_FOUND)
  add_dependencies(test_hard_storage volmar-fuse-fixture)
endif()
# The selection pass on a drive whose listing fails halfway.
target_compile_definitions(test_selection_pass PRIVATE VOLMAR_FUSE_FIXTURE="${VOLMAR_FUSE_FIXTURE}")
if(FUSE3_FOUND)
  add_dependencies(test_selection_pass volmar-fuse-fixture)
endif()
# The tree window on a drive whose listing fails halfway: the note of what
# could not be read.
volmar_add_test(test_tree_unread
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_tree_unread.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/tree_window_test_support.h ${CMAKE_CURRENT_SOURCE_DIR}/fuse_mount.h
  LIBS volmar_views_tree
  TIMEOUT 180)
target_compile_definitions(test_tree_unread PRIVATE VOLMAR_FUSE_FIXTURE="${VOLMAR_FUSE_FIXTURE}")
if(FUSE3_FOUND)
  add_dependencies(test_tree_unread volmar-fuse-fixture)
endif()

# The supervising parent of the report program seen from its caller: pipes
# that end with the status, a killed child, closed standard descriptors.
if(TARGET volmar-report)
  volmar_add_test(test_supervision
    SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_supervision.cpp ${CMAKE_CURRENT_SOURCE_DIR}/fuse_mount.h
    LIBS Qt6::Core
    TIMEOUT 180)
  target_compile_definitions(test_supervision PRIVATE
    VOLMAR_REPORT_PROGRAM="$<TARGET_FILE:volmar-report>"
    VOLMAR_FUSE_FIXTURE="${VOLMAR_FUSE_FIXTURE}")
  add_dependencies(test_supervision volmar-report)
  if(FUSE3_FOUND)
    add_dependencies(test_supervision volmar-fuse-fixture)
  endif()
endif()

# The tree window over the read-ahead on a slow FUSE drive.
volmar_add_test(test_read_ahead_window
  SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/test_read_ahead_window.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tree_test_support.h
    ${CMAKE_CURRENT_SOURCE_DIR}/tree_window_test_support.h
  LIBS volmar_views_tree
  TIMEOUT 180)
target_compile_definitions(test_read_ahead_window PRIVATE VOLMAR_FUSE_FIXTURE="${VOLMAR_FUSE_FIXTURE}")
if(FUSE3_FOUND)
  add_dependencies(test_read_ahead_window volmar-fuse-fixture)
endif()
