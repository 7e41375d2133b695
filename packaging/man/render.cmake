# SPDX-License-Identifier: MIT
# Renders one scdoc page to roff (OUTPUT) and its compressed copy (OUTPUT.gz).
# cmake -DSCDOC=<scdoc> -DGZIP=<gzip> -DINPUT=<page.scd> -DOUTPUT=<page.1> -DLANGUAGE=<en|zh_CN>
#       -DVERSION=<version> -DEPOCH=<release time, seconds since 1970> -P render.cmake
# @PROJECT_VERSION@ in the page stands for the version.

# scdoc drops the "." that starts a line of running text (roff would read it as a request),
# so such a line is refused here rather than printed without its dot.
file(READ ${INPUT} source)
string(REGEX REPLACE "\n```[^`]*\n```" "" text "\n${source}")
string(REGEX MATCH "\n[.'][^\n]*" leading_dot "${text}")
if(leading_dot)
  string(STRIP "${leading_dot}" leading_dot)
  message(FATAL_ERROR "${INPUT}: a line of text starts with \".\" or \"'\", which scdoc loses: "
                      "${leading_dot}")
endif()
set(PROJECT_VERSION ${VERSION})
string(CONFIGURE "${source}" source @ONLY)
get_filename_component(dir ${OUTPUT} DIRECTORY)
file(MAKE_DIRECTORY ${dir})
file(WRITE ${OUTPUT}.scd "${source}")

# scdoc dates the page by SOURCE_DATE_EPOCH, here the release's, not the day of the build.
set(ENV{SOURCE_DATE_EPOCH} ${EPOCH})
execute_process(COMMAND ${SCDOC} INPUT_FILE ${OUTPUT}.scd OUTPUT_VARIABLE roff ERROR_VARIABLE errors
                RESULT_VARIABLE status)
file(REMOVE ${OUTPUT}.scd)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "scdoc failed on ${INPUT}: ${errors}")
endif()
# scdoc asks for no hyphenation before .TH, where groff's man macros have not yet set theirs;
# said again after .TH it holds, so that no option name is ever split across two lines.
string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.nh\n" roff "${roff}")
# A plain "-" is a hyphen, after which groff may break a line: "tarvolen-" at the end of one
# line and "filter" on the next. Written as "\-" it is the minus sign that options and
# command names are made of, which shows as the same character and never ends a line.
string(REPLACE "-" "\\-" roff "${roff}")
if(LANGUAGE MATCHES "^zh")
  # groff breaks a line only at spaces unless told that a line may break between two Chinese
  # characters; its Chinese macro file says so, and keeps punctuation off the start of a line.
  string(REGEX REPLACE "(\n\\.TH [^\n]*\n)" "\\1.mso zh.tmac\n" roff "${roff}")
endif()
file(WRITE ${OUTPUT} "${roff}")
set(INPUT ${OUTPUT})
set(OUTPUT ${OUTPUT}.gz)
include(${CMAKE_CURRENT_LIST_DIR}/../compress.cmake)
