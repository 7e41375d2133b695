# SPDX-License-Identifier: MIT
# Compresses one file as Debian wants its documentation: gzip at the highest level, without the
# name and time stamp of the input, so that a rebuild gives the same bytes.
# cmake -DGZIP=<gzip> -DINPUT=<file> -DOUTPUT=<file.gz> -P compress.cmake
execute_process(COMMAND ${GZIP} -9 -n -c ${INPUT} OUTPUT_FILE ${OUTPUT}.part RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "gzip failed on ${INPUT}: ${status}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
