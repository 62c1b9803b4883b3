# Packs one sample document: its own XML parts over the shared ones, plus any media files,
# zipped with "[Content_Types].xml" first and fixed timestamps, so that a build always gives
# the same bytes.
#
#   cmake -DCOMMON=<dir> -DPARTS=<dir> -DMEDIA=<file;...> -DSTAGING=<dir> -DOUTPUT=<file.docx> -P zip_docx.cmake
foreach(var COMMON PARTS STAGING OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "zip_docx.cmake: ${var} is not set")
  endif()
endforeach()

file(REMOVE_RECURSE "${STAGING}")
file(MAKE_DIRECTORY "${STAGING}")
file(COPY "${COMMON}/" DESTINATION "${STAGING}")
file(COPY "${PARTS}/" DESTINATION "${STAGING}")
if(MEDIA)
  file(COPY ${MEDIA} DESTINATION "${STAGING}/word/media")
endif()

file(GLOB_RECURSE entries LIST_DIRECTORIES false RELATIVE "${STAGING}" "${STAGING}/*")
list(SORT entries)
list(REMOVE_ITEM entries "[Content_Types].xml")
list(PREPEND entries "[Content_Types].xml")

# Written under a temporary name and then renamed, so that a failed build never leaves a
# half-written document looking complete.
get_filename_component(output_dir "${OUTPUT}" DIRECTORY)
file(MAKE_DIRECTORY "${output_dir}")
set(partial "${OUTPUT}.partial")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E tar cf "${partial}" --format=zip "--mtime=2024-03-12 09:00:00 UTC" -- ${entries}
  WORKING_DIRECTORY "${STAGING}"
  RESULT_VARIABLE failed)
if(failed)
  file(REMOVE "${partial}")
  message(FATAL_ERROR "zip_docx.cmake: could not pack ${OUTPUT}")
endif()
file(RENAME "${partial}" "${OUTPUT}")
