# SPDX-License-Identifier: GPL-3.0-or-later
# Script mode: writes a man page from a template and the real --help text
# of the program it describes.
#   cmake -DPROGRAM=exe -DHELP_ARGS=--help -DTEMPLATE=page.1.in -DOUTPUT=page.1
#         -DVERSION=x.y.z -P ManPage.cmake
# The template holds @VERSION@ and @HELP@; @HELP@ becomes the help text in
# no-fill mode, escaped for roff.
cmake_minimum_required(VERSION 3.25)
separate_arguments(_args UNIX_COMMAND "${HELP_ARGS}")
execute_process(COMMAND ${PROGRAM} ${_args} OUTPUT_VARIABLE _help RESULT_VARIABLE _rc ERROR_VARIABLE _err)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} ${HELP_ARGS} failed (${_rc}): ${_err}")
endif()
# Backslashes first; then a line starting with a dot or an apostrophe would
# be read as a request, so it gets a zero-width \& in front; a hyphen is
# written \- so that it stays a hyphen-minus that can be copied.
string(REPLACE "\\" "\\e" _help "${_help}")
string(REPLACE "-" "\\-" _help "${_help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" _help "${_help}")
string(REGEX REPLACE "\n+$" "" _help "${_help}")
set(HELP ".nf\n${_help}\n.fi")
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
