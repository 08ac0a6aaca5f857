# Installs each component alone, as its package holds it, and checks that the command line's
# component is whole without the window's and needs no Qt, and that every installed file is in
# one component exactly, so that no file is left out of both packages.
function(fail)
  message(FATAL_ERROR ${ARGN})
endfunction()

# The files under PREFIX, relative to it.
function(installed_files prefix files_variable)
  file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
  list(SORT files)
  set(${files_variable} ${files} PARENT_SCOPE)
endfunction()

set(cli_expected ${BINDIR}/vespra-cli ${MANDIR}/man1/vespra-cli.1.gz
  ${DATADIR}/bash-completion/completions/vespra-cli ${DATADIR}/metainfo/${CLI_ID}.metainfo.xml
  ${DATADIR}/doc/vespra-cli/copyright ${DATADIR}/doc/vespra-cli/changelog.gz)
set(window_expected ${BINDIR}/vespra ${MANDIR}/man1/vespra.1.gz
  ${DATADIR}/applications/${APP_ID}.desktop ${DATADIR}/metainfo/${APP_ID}.metainfo.xml
  ${DATADIR}/doc/vespra/copyright ${DATADIR}/doc/vespra/changelog.gz)
# Each holds the programs of its package alone; the test build held at a point of a job is in none.
set(cli_programs vespra-cli)
set(window_programs vespra)

set(in_components "")
foreach(component cli window)
  set(prefix ${PREFIX}-${component})
  file(REMOVE_RECURSE ${prefix})
  execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
    --component ${component} RESULT_VARIABLE result OUTPUT_QUIET)
  if(NOT result EQUAL 0)
    fail("cmake --install --component ${component} failed: ${result}")
  endif()
  installed_files(${prefix} files)
  foreach(expected ${${component}_expected})
    list(FIND files ${expected} found)
    if(found EQUAL -1)
      fail("the component ${component} lacks ${expected}; it holds: ${files}")
    endif()
  endforeach()
  file(GLOB programs RELATIVE ${prefix}/${BINDIR} ${prefix}/${BINDIR}/*)
  if(NOT "${programs}" STREQUAL "${${component}_programs}")
    fail("the component ${component} should hold the programs ${${component}_programs}, "
      "not ${programs}")
  endif()
  foreach(file ${files})
    list(FIND in_components ${file} found)
    if(NOT found EQUAL -1)
      fail("${file} is in two components")
    endif()
  endforeach()
  list(APPEND in_components ${files})
endforeach()

installed_files(${PREFIX} all_files)
list(SORT in_components)
if(NOT in_components STREQUAL all_files)
  list(REMOVE_ITEM all_files ${in_components})
  fail("installed, but in no component: ${all_files}")
endif()

# A server installs the command line's package alone: its program loads no Qt library.
execute_process(COMMAND ${READELF} --dynamic ${PREFIX}-cli/${BINDIR}/vespra-cli
  RESULT_VARIABLE result OUTPUT_VARIABLE dynamic)
if(NOT result EQUAL 0 OR NOT dynamic MATCHES "NEEDED")
  fail("readelf could not tell the libraries of vespra-cli (${result}): ${dynamic}")
endif()
if(dynamic MATCHES "library: \\[(libQt[A-Za-z0-9_.]*)")
  fail("vespra-cli needs ${CMAKE_MATCH_1}")
endif()
