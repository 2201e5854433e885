# veltra_library(NAME
#     [SOURCE_DIRS dir...]     folders whose .cpp/.h files make the library
#                              (default: include src)
#     [EXCLUDE regex...]       source paths to leave out
#     [DEPS target...]         public link dependencies
#     [TEST_DEPS target...]    extra dependencies of the test executable
#     [WIDGET_TESTS])          tests run inside a QApplication (else QCoreApplication)
#
# A library's public face is its include/NAME/ folder: callers write
# "NAME/file/eol.h". Its src/ folder is private to it and its tests.
#
# Builds a static library from every source under SOURCE_DIRS and, when a
# tests/ folder beside them holds .cpp files, one GoogleTest executable
# NAME_tests registered with CTest. Sources are globbed so that adding a file
# never needs an edit here.
function(veltra_library name)
  cmake_parse_arguments(ARG "WIDGET_TESTS" "" "SOURCE_DIRS;EXCLUDE;DEPS;TEST_DEPS" ${ARGN})
  if(NOT ARG_SOURCE_DIRS)
    set(ARG_SOURCE_DIRS include src)
  endif()
  set(sources "")
  foreach(dir IN LISTS ARG_SOURCE_DIRS)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.qrc)
    list(APPEND sources ${found})
  endforeach()
  list(FILTER sources EXCLUDE REGEX "/tests/")
  foreach(rx IN LISTS ARG_EXCLUDE)
    list(FILTER sources EXCLUDE REGEX "${rx}")
  endforeach()
  if(NOT sources)
    message(STATUS "veltra: ${name} has no sources yet")
    return()
  endif()
  add_library(${name} STATIC ${sources})
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include)
  endif()
  # The tree's root stays an include root for the packages without an
  # include/ folder (the program, the SDK's generated code, the texts) and for
  # a library's own private headers: "code_editor/src/view/paint_cache.h".
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})

  if(VELTRA_BUILD_TESTS)
    file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
    foreach(dir IN LISTS ARG_SOURCE_DIRS)
      file(GLOB_RECURSE more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/tests/*.cpp)
      list(APPEND tests ${more})
    endforeach()
    list(REMOVE_DUPLICATES tests)
    if(tests)
      set(main veltra_test_main)
      if(ARG_WIDGET_TESTS)
        set(main veltra_test_main_widgets)
      endif()
      veltra_add_tests(${name}_tests SOURCES ${tests} DEPS ${name} ${ARG_TEST_DEPS} ${main})
    endif()
  endif()
endfunction()

# veltra_add_tests(NAME SOURCES file... DEPS target...)
# DEPS must name one of veltra_test_main / veltra_test_main_widgets (or bring
# a main of its own).
# A GoogleTest executable whose cases CTest discovers; widget tests run on the
# offscreen platform so that no display is needed.
function(veltra_add_tests name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_compile_definitions(${name} PRIVATE VELTRA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests")
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
               TIMEOUT 300)
endfunction()

# veltra_existing(OUT target...): the given targets that exist so far, so a
# package can depend on a neighbour that has not landed yet.
function(veltra_existing out)
  set(result "")
  foreach(t IN LISTS ARGN)
    if(TARGET ${t})
      list(APPEND result ${t})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()
