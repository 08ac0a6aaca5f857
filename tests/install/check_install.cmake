# Installs the build into a throw-away prefix and checks that every file lands where desktops
# look for it, and that the files name each other by the same id.
function(fail)
  message(FATAL_ERROR ${ARGN})
endfunction()

file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  fail("cmake --install failed: ${result}")
endif()

set(program ${PREFIX}/${BINDIR}/vespra)
set(desktop_entry ${PREFIX}/${DATADIR}/applications/${APP_ID}.desktop)
set(metainfo ${PREFIX}/${DATADIR}/metainfo/${APP_ID}.metainfo.xml)
set(icon ${PREFIX}/${DATADIR}/icons/hicolor/scalable/apps/${APP_ID}.svg)
set(command_line_program ${PREFIX}/${BINDIR}/vespra-cli)
set(command_line_manual ${PREFIX}/${MANDIR}/man1/vespra-cli.1.gz)
set(command_line_completion ${PREFIX}/${DATADIR}/bash-completion/completions/vespra-cli)
foreach(expected ${program} ${desktop_entry} ${metainfo} ${icon} ${command_line_program}
    ${command_line_manual} ${command_line_completion})
  if(NOT EXISTS ${expected})
    fail("not installed: ${expected}")
  endif()
endforeach()
# The test build that can be held at a point of a job stays in the build tree: only the
# programs users run are installed.
file(GLOB installed_programs RELATIVE ${PREFIX}/${BINDIR} ${PREFIX}/${BINDIR}/*)
list(SORT installed_programs)
if(NOT installed_programs STREQUAL "vespra;vespra-cli")
  fail("the programs installed should be vespra and vespra-cli alone, not ${installed_programs}")
endif()
foreach(executable ${program} ${command_line_program})
  execute_process(COMMAND test -x ${executable} RESULT_VARIABLE not_executable)
  if(not_executable)
    fail("not executable: ${executable}")
  endif()
endforeach()

# The installed command line runs without Qt or a display, and names its options.
execute_process(COMMAND ${command_line_program} --help RESULT_VARIABLE help_status
  OUTPUT_VARIABLE help)
if(NOT help_status EQUAL 0 OR NOT help MATCHES "--password-file")
  fail("the installed vespra-cli --help failed (${help_status}): ${help}")
endif()

# The program takes one local path, so the entry offers it a single file (%f), never a list of
# them or an address. It claims no kind of file: claiming folders would make it the program
# that opens every folder where no file manager has claimed them.
file(STRINGS ${desktop_entry} exec REGEX "^Exec=")
if(NOT exec STREQUAL "Exec=vespra %f")
  fail("the desktop entry should start the installed program on one file, not ${exec}")
endif()
file(STRINGS ${desktop_entry} mime_types REGEX "^MimeType=")
if(mime_types)
  fail("the desktop entry claims ${mime_types}")
endif()

# The file managers' action menus offer one file or folder to it under its name, the options
# ended before the name.
foreach(action kio/servicemenus/${APP_ID}.desktop nemo/actions/${APP_ID}.nemo_action
    file-manager/actions/${APP_ID}.desktop)
  set(file ${PREFIX}/${DATADIR}/${action})
  if(NOT EXISTS ${file})
    fail("not installed: ${file}")
  endif()
  file(STRINGS ${file} lines ENCODING UTF-8)
  foreach(expected "Name=Encode with Vespra" "Name[ru]=Кодировать Vespra")
    list(FIND lines "${expected}" found)
    if(found EQUAL -1)
      fail("${file} lacks ${expected}")
    endif()
  endforeach()
  list(FILTER lines INCLUDE REGEX "^Exec=vespra -- %[fF]$")
  if(NOT lines)
    fail("${file} does not start vespra on the one item")
  endif()
endforeach()
file(STRINGS ${desktop_entry} icon_key REGEX "^Icon=")
if(NOT icon_key STREQUAL "Icon=${APP_ID}")
  fail("the desktop entry names another icon: ${icon_key}")
endif()

# Each package's metainfo names the program that package holds: software centres find the
# command line's package alone by its program.
function(require_texts file)
  file(READ ${file} content)
  foreach(expected ${ARGN})
    string(FIND "${content}" "${expected}" found)
    if(found EQUAL -1)
      fail("${file} lacks ${expected}")
    endif()
  endforeach()
endfunction()
require_texts(${metainfo} "<id>${APP_ID}</id>"
  "<launchable type=\"desktop-id\">${APP_ID}.desktop</launchable>" "<binary>vespra</binary>")
require_texts(${PREFIX}/${DATADIR}/metainfo/${CLI_ID}.metainfo.xml
  "<component type=\"console-application\">" "<id>${CLI_ID}</id>" "<binary>vespra-cli</binary>")

file(READ ${icon} image LIMIT 200)
if(NOT image MATCHES "^<svg ")
  fail("the icon is not an SVG image: ${icon}")
endif()
