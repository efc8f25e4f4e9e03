# Writes a man page from a program's help text (see InstallProgram.cmake).
# Run as: cmake -DPROGRAM= -DNAME= -DARGUMENTS= -DSTREAM= -DSUMMARY=
#               -DVERSION= -DOUTPUT= -P help_to_man.cmake
#
# The help is taken as it is written, one output line per help line, in a
# no-fill block so that its columns stay aligned. Lines the program writes
# about itself ("NAME: ...", a warning at start) are not help and are left
# out. The door needs no terminal, line or setting to show its help.
cmake_minimum_required(VERSION 3.25)
# A clean environment: the builder's own KORAX_ settings are not the help's.
execute_process(
  COMMAND env -i KORAX_CONSOLE=none ${PROGRAM} ${ARGUMENTS}
  INPUT_FILE /dev/null
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${ARGUMENTS} ended with ${result}:\n${err}")
endif()
if(STREAM STREQUAL "stderr")
  set(help "${err}")
else()
  set(help "${out}")
endif()

# Lines, keeping empty ones: '\', ';' and '[' ']' would otherwise be taken
# as list syntax, so they travel as placeholders.
string(REPLACE "\r" "" help "${help}")
string(REPLACE "\\" "@BACKSLASH@" help "${help}")
string(REPLACE ";" "@SEMICOLON@" help "${help}")
string(REPLACE "[" "@OPEN@" help "${help}")
string(REPLACE "]" "@CLOSE@" help "${help}")
string(REGEX REPLACE "\n$" "" help "${help}")
string(REPLACE "\n" ";" lines "${help}")

function(roff_text line result)
  string(REPLACE "@SEMICOLON@" ";" line "${line}")
  string(REPLACE "@OPEN@" "[" line "${line}")
  string(REPLACE "@CLOSE@" "]" line "${line}")
  string(REPLACE "-" "\\-" line "${line}")
  string(REPLACE "@BACKSLASH@" "\\e" line "${line}")
  if(line MATCHES "^[.']")
    set(line "\\&${line}")
  endif()
  set(${result} "${line}" PARENT_SCOPE)
endfunction()

string(TOUPPER "${NAME}" title)
set(page ".TH ${title} 1 \"\" \"KORAX ${VERSION}\" \"KORAX\"\n")
set(headed FALSE)
foreach(line IN LISTS lines)
  if(line MATCHES "^${NAME}: ")
    continue()
  endif()
  if(line MATCHES "^[A-Z][A-Z ]*[A-Z]$")
    set(headed TRUE)
  endif()
endforeach()

set(section "")
set(filling FALSE)
set(paragraph 0)
if(NOT headed)
  roff_text("${SUMMARY}" summary)
  string(APPEND page ".SH NAME\n${NAME} \\- ${summary}\n.SH SYNOPSIS\n.nf\n")
  set(filling TRUE)
endif()
foreach(line IN LISTS lines)
  if(line MATCHES "^${NAME}: ")
    continue()
  endif()
  if(headed AND line MATCHES "^[A-Z][A-Z ]*[A-Z]$")
    if(filling)
      string(APPEND page ".fi\n")
    endif()
    set(section "${line}")
    string(APPEND page ".SH ${line}\n")
    set(filling FALSE)
    continue()
  endif()
  if(NOT headed AND line STREQUAL "" AND paragraph EQUAL 0)
    # The first paragraph was the synopsis; the rest describes.
    string(APPEND page ".fi\n.SH DESCRIPTION\n.nf\n")
    set(paragraph 1)
    continue()
  endif()
  if(section STREQUAL "NAME")
    # whatis reads "name \- summary" from the NAME section.
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      continue()
    endif()
    roff_text("${line}" text)
    string(APPEND page "${text}\n")
    continue()
  endif()
  if(NOT filling)
    string(APPEND page ".nf\n")
    set(filling TRUE)
  endif()
  if(headed)
    # The page indents each section itself.
    string(REGEX REPLACE "^    " "" line "${line}")
  endif()
  roff_text("${line}" text)
  string(APPEND page "${text}\n")
endforeach()
if(filling)
  string(APPEND page ".fi\n")
endif()
file(WRITE ${OUTPUT} "${page}")
