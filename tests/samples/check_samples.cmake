# Checks the shipped sample documents the way the converter sees them: LibreOffice opens
# each one, and its pages are as intended (count and orientation).
#
#   cmake -DSAMPLES=<folder> -DWORK=<folder> -P check_samples.cmake
find_program(SOFFICE soffice REQUIRED)
find_program(PDFINFO pdfinfo REQUIRED)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# name -> expected pages, each "portrait" or "landscape"
set(expected_Letter portrait)
set(expected_Report portrait portrait portrait)
set(expected_Newsletter portrait landscape)

set(failures 0)
foreach(name Letter Report Newsletter)
  set(document "${SAMPLES}/${name}.docx")
  if(NOT EXISTS "${document}")
    message(SEND_ERROR "missing sample ${document}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  # A private LibreOffice profile, so that other LibreOffice runs cannot lock this one out.
  execute_process(
    COMMAND "${SOFFICE}" "-env:UserInstallation=file://${WORK}/profile" --headless
            --convert-to pdf --outdir "${WORK}" "${document}"
    RESULT_VARIABLE failed OUTPUT_QUIET ERROR_QUIET TIMEOUT 240)
  if(failed OR NOT EXISTS "${WORK}/${name}.pdf")
    message(SEND_ERROR "LibreOffice could not open ${document}")
    math(EXPR failures "${failures} + 1")
    continue()
  endif()
  execute_process(COMMAND "${PDFINFO}" -f 1 -l 99 "${WORK}/${name}.pdf" OUTPUT_VARIABLE info)
  string(REGEX MATCH "Pages: +([0-9]+)" _ "${info}")
  set(pages ${CMAKE_MATCH_1})
  set(orientations)
  string(REGEX MATCHALL "Page +[0-9]+ size: +[0-9.]+ x [0-9.]+" sizes "${info}")
  foreach(size IN LISTS sizes)
    string(REGEX MATCH "size: +([0-9.]+) x ([0-9.]+)" _ "${size}")
    if(CMAKE_MATCH_1 GREATER CMAKE_MATCH_2)
      list(APPEND orientations landscape)
    else()
      list(APPEND orientations portrait)
    endif()
  endforeach()
  if(NOT orientations STREQUAL "${expected_${name}}")
    message(SEND_ERROR "${name}.docx: ${pages} page(s) [${orientations}], expected [${expected_${name}}]")
    math(EXPR failures "${failures} + 1")
  else()
    message(STATUS "${name}.docx: ${pages} page(s) [${orientations}]")
  endif()
endforeach()

if(failures)
  message(FATAL_ERROR "${failures} sample document(s) not as intended")
endif()
