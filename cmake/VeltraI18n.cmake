# Text tables: each package's JSON data is turned into C++ at build time by
# scripts/i18n/generate.py, which fails the build on inconsistent data.

if(NOT TARGET QCoro6::Core)
  find_package(QCoro6 REQUIRED COMPONENTS Core)
endif()

# More support contacts of the installation; neutral placeholders by default.
set(VELTRA_SUPPORT_ALPHACAM_EMAIL "alphacam.support@example.invalid" CACHE STRING
  "Support e-mail address for ALPHACAM questions")
set(VELTRA_SUPPORT_DNC_EMAIL "${VELTRA_SUPPORT_EMAIL}" CACHE STRING
  "Support e-mail address for DNC questions")

set(VELTRA_I18N_GENERATOR ${PROJECT_SOURCE_DIR}/scripts/i18n/generate.py)

# veltra_i18n_texts(TARGET name PACKAGE package NAMESPACE ns [DEFINES NAME=VALUE...])
# Generates strings.g.h / strings.g.cpp from ./texts/*.json into the build
# tree at the same relative folder and builds them into the static library
# TARGET, linked to the shared runtime.
function(veltra_i18n_texts)
  cmake_parse_arguments(ARG "" "TARGET;PACKAGE;NAMESPACE" "DEFINES" ${ARGN})
  file(GLOB data CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/texts/*.json)
  list(SORT data)
  if(NOT data)
    message(FATAL_ERROR "i18n: ${ARG_PACKAGE} has no text data in ${CMAKE_CURRENT_SOURCE_DIR}/texts")
  endif()
  file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${PROJECT_BINARY_DIR}/${rel})
  set(defines "")
  foreach(d IN LISTS ARG_DEFINES)
    list(APPEND defines --define "${d}")
  endforeach()
  add_custom_command(
    OUTPUT ${out}/strings.g.h ${out}/strings.g.cpp
    COMMAND Python3::Interpreter ${VELTRA_I18N_GENERATOR}
      --package ${ARG_PACKAGE} --namespace ${ARG_NAMESPACE}
      --include ${rel}/strings.g.h
      --header ${out}/strings.g.h --source ${out}/strings.g.cpp
      ${defines} ${data}
    DEPENDS ${VELTRA_I18N_GENERATOR} ${data}
    COMMENT "Generating the ${ARG_PACKAGE} text table"
    VERBATIM)
  add_library(${ARG_TARGET} STATIC ${out}/strings.g.cpp ${out}/strings.g.h)
  set_target_properties(${ARG_TARGET} PROPERTIES AUTOMOC OFF)
  target_include_directories(${ARG_TARGET} PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${ARG_TARGET} PUBLIC veltra_i18n_runtime Qt6::Core QCoro6::Core)
endfunction()
