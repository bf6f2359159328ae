# Run by CPack on the staged files before it makes the packages
# (CPACK_PRE_BUILD_SCRIPTS): the compiler's .comment section (its name and
# version, in every object) is dropped from the programs, as dh_strip does
# for Debian's own packages. CPack then splits the debug information off.
find_program(objcopy objcopy REQUIRED)
file(GLOB programs "${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${objcopy}" --remove-section=.comment "${program}" COMMAND_ERROR_IS_FATAL ANY)
endforeach()
