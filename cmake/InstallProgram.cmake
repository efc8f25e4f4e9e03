# korax_install_program(TARGET HELP_ARGUMENTS args... [HELP_STREAM stdout|stderr]
#                       [SUMMARY text])
#
# Installs a program into bin/ and gives it a man page in man1/, written at
# build time from the program's own help text, so the page never says other
# than the program does. The help is what the program prints when run with
# HELP_ARGUMENTS on HELP_STREAM (default stdout). A help text that names its
# sections itself (NAME, SYNOPSIS, ... in capitals at the left margin) keeps
# them; otherwise SUMMARY gives the NAME line, the first paragraph becomes
# the SYNOPSIS and the rest the DESCRIPTION. SECTIONS names a text file of
# further sections (ENVIRONMENT, FILES, ...) for what the help text does
# not hold, in the same form: a heading in capitals at the left margin,
# its lines indented by four blanks; they follow the help's sections.
include(GNUInstallDirs)

set(KORAX_HELP_TO_MAN ${CMAKE_CURRENT_LIST_DIR}/help_to_man.cmake)

function(korax_install_program target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "HELP_STREAM;SUMMARY;SECTIONS" "HELP_ARGUMENTS")
  if(NOT ARG_HELP_STREAM)
    set(ARG_HELP_STREAM stdout)
  endif()
  set(page ${CMAKE_CURRENT_BINARY_DIR}/man/${target}.1)
  string(REPLACE ";" "\\;" arguments "${ARG_HELP_ARGUMENTS}")
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DNAME=${target}
            "-DARGUMENTS=${arguments}" -DSTREAM=${ARG_HELP_STREAM} "-DSUMMARY=${ARG_SUMMARY}"
            -DVERSION=${PROJECT_VERSION} "-DSECTIONS=${ARG_SECTIONS}" -DOUTPUT=${page}
            -P ${KORAX_HELP_TO_MAN}
    DEPENDS ${target} ${KORAX_HELP_TO_MAN} ${ARG_SECTIONS}
    COMMENT "Writing the man page of ${target} from its help text"
    VERBATIM)
  add_custom_target(${target}-manual ALL DEPENDS ${page})
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()
