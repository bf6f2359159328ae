include(GNUInstallDirs)

# Installs a program's man page as Debian wants it, gzip -9n (no name and no
# time in the header, so the same page gives the same bytes); made with the
# program. Where there is no gzip, the page goes in as it is.
find_program(ORLIO_GZIP gzip)
function(orlio_install_man_page program page)
  get_filename_component(_name ${page} NAME)
  string(REGEX MATCH "[0-9]$" _section ${_name})
  set(_source ${CMAKE_CURRENT_SOURCE_DIR}/${page})
  set(_destination ${CMAKE_INSTALL_MANDIR}/man${_section})
  if(NOT ORLIO_GZIP)
    install(FILES ${_source} DESTINATION ${_destination})
    return()
  endif()
  set(_compressed ${CMAKE_CURRENT_BINARY_DIR}/${_name}.gz)
  add_custom_command(OUTPUT ${_compressed}
    COMMAND ${ORLIO_GZIP} -9n -c ${_source} > ${_compressed}
    DEPENDS ${_source}
    COMMENT "Compressing the man page ${_name}"
    VERBATIM)
  add_custom_target(${program}_man_page DEPENDS ${_compressed})
  add_dependencies(${program} ${program}_man_page)
  install(FILES ${_compressed} DESTINATION ${_destination})
endfunction()
