# The one ${PACKAGE}_*.deb that the package check built in WORK_DIR, in the
# variable named by out; any other count of them is an error.
function(velma_one_deb out)
  file(GLOB debs ${WORK_DIR}/${PACKAGE}_*.deb)
  list(LENGTH debs n)
  if(NOT n EQUAL 1)
    message(FATAL_ERROR "expected one ${PACKAGE}_*.deb in ${WORK_DIR}, found: ${debs}")
  endif()
  set(${out} ${debs} PARENT_SCOPE)
endfunction()
