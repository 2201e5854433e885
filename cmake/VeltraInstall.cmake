# What `cmake --install` puts in place, all in one file so that the package
# folders stay about building:
#
#   bin/                      the program and its command-line tools
#   lib/veltra-edit/          the servers' native libraries and the stand-in
#                             server, private to the program
#   share/applications/       the desktop entry
#   share/icons/hicolor/      the logo as the entry's icon
#
# The programs find the private folder from their own folder
# (ravik/src/library_folders.h); nothing installed keeps a path of the build,
# so the prefix may be moved as a whole. Tests and benchmarks stay out.
include(GNUInstallDirs)

# The desktop entry's id: its file name, its icon's name and the program's
# desktop file name (main.cpp), which ties the running windows to the entry.
set(VELTRA_DESKTOP_ID "veltra-edit")

# Fixed to lib/, not CMAKE_INSTALL_LIBDIR: the programs look for it at
# bin/../lib/veltra-edit, and a private folder of a package under lib/ is
# where the file system hierarchy puts internal binaries on every
# distribution, lib64 and multiarch ones too.
set(VELTRA_INSTALL_PRIVATEDIR "lib/veltra-edit")
file(RELATIVE_PATH _veltra_private_from_bin
  "/prefix/${CMAKE_INSTALL_BINDIR}" "/prefix/${VELTRA_INSTALL_PRIVATEDIR}")
if(NOT _veltra_private_from_bin STREQUAL "../lib/veltra-edit")
  message(FATAL_ERROR "CMAKE_INSTALL_BINDIR must lie one level below the prefix "
    "(the programs find ${VELTRA_INSTALL_PRIVATEDIR} as ../lib/veltra-edit), not ${CMAKE_INSTALL_BINDIR}")
endif()

if(TARGET veltra_edit)
  target_compile_definitions(veltra_edit PRIVATE VELTRA_DESKTOP_ID="${VELTRA_DESKTOP_ID}")
endif()

set(_veltra_programs
  veltra_edit
  gcode_run gcode_tool template_run compare_dump highlight_dump editor_script
  calc_dump i18n_dump dnc_cli machine_config dnc_queues remote_explorer)
veltra_existing(_veltra_installed_programs ${_veltra_programs})
foreach(program IN LISTS _veltra_installed_programs)
  install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endforeach()

if(TARGET standin_server)
  install(TARGETS standin_server RUNTIME DESTINATION ${VELTRA_INSTALL_PRIVATEDIR})
endif()
foreach(library IN ITEMS standin_libravik standin_libpalvo)
  if(TARGET ${library})
    install(TARGETS ${library} LIBRARY DESTINATION ${VELTRA_INSTALL_PRIVATEDIR})
  endif()
endforeach()

if(TARGET veltra_edit)
  # Exec by name: the entry is found through the PATH of a system install;
  # a prefix off the PATH is a developer's, who starts the program directly.
  set(VELTRA_DESKTOP_EXEC veltra_edit)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/veltra-edit.desktop.in
    ${PROJECT_BINARY_DIR}/${VELTRA_DESKTOP_ID}.desktop @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${VELTRA_DESKTOP_ID}.desktop
    DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The logo exists as PNG only, at the two sizes it was drawn in.
  set(_veltra_logo ${PROJECT_SOURCE_DIR}/veltra_edit/ui/assets/logo)
  install(FILES ${_veltra_logo}/veltraedit_low.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME ${VELTRA_DESKTOP_ID}.png)
  install(FILES ${_veltra_logo}/veltraedit.png
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/512x512/apps RENAME ${VELTRA_DESKTOP_ID}.png)
endif()

if(VELTRA_BUILD_TESTS AND TARGET veltra_edit AND TARGET dnc_cli)
  add_test(NAME veltra_install
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/tests/test_install.py
      --cmake ${CMAKE_COMMAND} --build ${PROJECT_BINARY_DIR} --desktop-id ${VELTRA_DESKTOP_ID}
      --programs ${_veltra_installed_programs})
  set_tests_properties(veltra_install PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ASAN_OPTIONS=detect_leaks=0"
    TIMEOUT 300)
endif()
