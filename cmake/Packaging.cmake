# `cmake --build build --target package` packs what the install rules put in place: a Debian
# package on Linux, a ZIP of the native program on Windows.
set(CPACK_PACKAGE_NAME vespra)
set(CPACK_PACKAGE_VENDOR Vespra)
set(CPACK_PACKAGE_CONTACT "Vespra <vespra@example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://vespra.example.org)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "encode files in place with a short password")
set(CPACK_PACKAGE_DESCRIPTION
  "Vespra encodes one file, or every file of a folder and its sub-folders,
in place with a short password of up to 8 characters. Each byte is combined
by XOR with the password, which starts again at every 1,024-byte block;
running Vespra a second time with the same password restores every byte.
Files keep their names and lengths, and nothing is written beside them.

Warning: the method is chosen for speed. It does not resist cryptanalysis:
anyone who knows or guesses part of a file can recover the password. Do not
rely on it to keep secrets.")
set(CPACK_STRIP_FILES ON)

# Debian keeps documentation compressed, without a time stamp, so that builds are repeatable.
function(vespra_install_gzipped source destination)
  find_program(GZIP gzip REQUIRED)
  get_filename_component(name ${source} NAME)
  set(gzipped ${CMAKE_CURRENT_BINARY_DIR}/debian/${name}.gz)
  add_custom_command(OUTPUT ${gzipped}
    COMMAND ${GZIP} -9n --stdout ${source} > ${gzipped}
    DEPENDS ${source} VERBATIM)
  add_custom_target(debian_${name}_gz ALL DEPENDS ${gzipped})
  install(FILES ${gzipped} DESTINATION ${destination})
endfunction()

function(vespra_debian_package)
  set(debian ${PROJECT_SOURCE_DIR}/app/debian)
  set(doc ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_PACKAGE_NAME})

  # The package's version is the project's; its newest changelog entry must say the same.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${debian}/changelog)
  file(STRINGS ${debian}/changelog newest LIMIT_COUNT 1)
  if(NOT newest MATCHES "^${CPACK_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "app/debian/changelog: the newest entry is not version "
      "${PROJECT_VERSION}: ${newest}")
  endif()

  vespra_install_gzipped(${debian}/changelog ${doc})
  vespra_install_gzipped(${debian}/vespra.1 ${CMAKE_INSTALL_MANDIR}/man1)
  vespra_install_gzipped(${debian}/vespra-cli.1 ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${debian}/copyright DESTINATION ${doc})

  set(CPACK_GENERATOR DEB PARENT_SCOPE)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT PARENT_SCOPE)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils PARENT_SCOPE)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional PARENT_SCOPE)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON PARENT_SCOPE)
  # Qt draws the SVG icon through a plug-in that the program does not link.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libqt6svg6 PARENT_SCOPE)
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

if(NOT WIN32 AND TARGET vespra)
  include(GNUInstallDirs)
  vespra_debian_package()
elseif(VESPRA_WIN32_WINDOW)
  vespra_windows_package()
endif()

include(CPack)
