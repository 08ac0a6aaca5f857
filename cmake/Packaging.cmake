# `cmake --build build --target package` packs what the install rules put in place: the Debian
# packages on Linux, a ZIP of the native program on Windows.
set(CPACK_PACKAGE_NAME vespra)
set(CPACK_PACKAGE_VENDOR Vespra)
set(CPACK_PACKAGE_CONTACT "Vespra <vespra@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://vespra.example.org)
set(CPACK_STRIP_FILES ON)

# Debian keeps documentation compressed, without a time stamp, so that builds are repeatable.
function(vespra_gzipped source gzipped_variable)
  find_program(GZIP gzip REQUIRED)
  get_filename_component(name ${source} NAME)
  set(gzipped ${CMAKE_CURRENT_BINARY_DIR}/debian/${name}.gz)
  add_custom_command(OUTPUT ${gzipped}
    COMMAND ${GZIP} -9n --stdout ${source} > ${gzipped}
    DEPENDS ${source} VERBATIM)
  add_custom_target(debian_${name}_gz ALL DEPENDS ${gzipped})
  set(${gzipped_variable} ${gzipped} PARENT_SCOPE)
endfunction()

# Debian's packages strip the compiler's notes too (as dh_strip does): a plain strip, which is
# what the install's stripping runs, leaves them in.
function(vespra_strip_notes target component)
  set(program
    "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:${target}>")
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
      \"${program}\" COMMAND_ERROR_IS_FATAL ANY)
  endif()" COMPONENT ${component})
endfunction()

# One package of the command line, which needs no Qt, for servers and scripts; one of the window,
# which depends on it at the same version, so that a desktop gets both.
function(vespra_debian_package)
  set(debian ${PROJECT_SOURCE_DIR}/app/debian)

  # The packages' version is the project's; the changelog's newest entry must say the same.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian}/changelog)
  file(STRINGS ${debian}/changelog newest LIMIT_COUNT 1)
  if(NOT newest MATCHES "^${CPACK_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "app/debian/changelog: the newest entry is not version "
      "${PROJECT_VERSION}: ${newest}")
  endif()
  vespra_gzipped(${debian}/changelog changelog)

  set(what_it_does
    "Vespra encodes files, or every file of folders and their sub-folders, in place
with a short password of up to 8 characters. Each byte is combined by XOR with
the password, which starts again at every 1,024-byte block; running Vespra a
second time with the same password restores every byte. Files keep their names
and lengths, and nothing is written beside them.

Warning: the method is chosen for speed. It does not resist cryptanalysis:
anyone who knows or guesses part of a file can recover the password. Do not
rely on it to keep secrets.")
  set(CPACK_DEBIAN_CLI_PACKAGE_NAME vespra-cli PARENT_SCOPE)
  set(CPACK_DEBIAN_CLI_DESCRIPTION
    "encode files in place with a short password, from the command line
${what_it_does}

This package holds the command-line program vespra-cli, for terminals and
scripts; it needs no desktop." PARENT_SCOPE)
  # Its completion is loaded by bash-completion.
  set(CPACK_DEBIAN_CLI_PACKAGE_RECOMMENDS bash-completion PARENT_SCOPE)
  vespra_gzipped(${debian}/vespra-cli.1 cli_manual)
  install(FILES ${cli_manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)
  vespra_strip_notes(vespra-cli cli)
  set(packages cli:vespra-cli)

  if(TARGET vespra)
    set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME vespra PARENT_SCOPE)
    set(CPACK_DEBIAN_WINDOW_DESCRIPTION
      "encode files in place with a short password, in a window
${what_it_does}

This package holds the window, vespra, with its desktop entry and the file
managers' menu items; it brings the command-line program vespra-cli with it." PARENT_SCOPE)
    set(CPACK_COMPONENT_WINDOW_DEPENDS cli PARENT_SCOPE)
    # Qt draws the SVG icon through a plug-in that the program does not link.
    set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS libqt6svg6 PARENT_SCOPE)
    vespra_gzipped(${debian}/vespra.1 manual)
    install(FILES ${manual} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT window)
    vespra_strip_notes(vespra window)
    list(APPEND packages window:vespra)
  endif()

  # Each package has the copyright file and the changelog in a folder of its own name.
  set(components "")
  foreach(package ${packages})
    string(REPLACE ":" ";" package ${package})
    list(GET package 0 component)
    list(GET package 1 name)
    install(FILES ${changelog} ${debian}/copyright
      DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} COMPONENT ${component})
    list(APPEND components ${component})
  endforeach()

  set(CPACK_GENERATOR DEB PARENT_SCOPE)
  set(CPACK_DEB_COMPONENT_INSTALL ON PARENT_SCOPE)
  set(CPACK_COMPONENTS_ALL ${components} PARENT_SCOPE)
  set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON PARENT_SCOPE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT PARENT_SCOPE)
  set(CPACK_DEBIAN_PACKAGE_SOURCE ${CPACK_PACKAGE_NAME} PARENT_SCOPE)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils PARENT_SCOPE)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional PARENT_SCOPE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON PARENT_SCOPE)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON PARENT_SCOPE)
endfunction()

# The native Windows programs are self-contained files: unpacked anywhere, they run.
function(vespra_windows_package)
  install(TARGETS vespra RUNTIME DESTINATION .)
  install(TARGETS vespra-cli RUNTIME DESTINATION .)
  set(source ${PROJECT_SOURCE_DIR}/app/windows/README.txt)
  set(readme ${CMAKE_CURRENT_BINARY_DIR}/windows/README.txt)
  add_custom_command(OUTPUT ${readme}
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${source} -DOUTPUT=${readme}
      -P ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake
    DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/WindowsText.cmake VERBATIM)
  add_custom_target(windows_readme ALL DEPENDS ${readme})
  install(FILES ${readme} DESTINATION .)
  # It names both programs it comes with.
  add_test(NAME windows_readme_is_windows_text COMMAND ${CMAKE_COMMAND} -DFILE=${readme}
    "-DNAMES=vespra\\.exe;vespra-cli\\.exe" -P ${PROJECT_SOURCE_DIR}/cmake/CheckWindowsText.cmake)
  set(CPACK_GENERATOR ZIP PARENT_SCOPE)
  set(CPACK_PACKAGE_FILE_NAME
    ${CPACK_PACKAGE_NAME}-${PROJECT_VERSION}-windows-${CMAKE_SYSTEM_PROCESSOR} PARENT_SCOPE)
endfunction()

if(NOT WIN32)
  include(GNUInstallDirs)
  vespra_debian_package()
elseif(VESPRA_WIN32_WINDOW)
  vespra_windows_package()
endif()

include(CPack)
