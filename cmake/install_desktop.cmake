# Run by cmake --install after the files are in place (see install.cmake): the links in
# bin/, the desktop entries for the prefix of this installation and, without DESTDIR, the
# desktop's caches of that prefix.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(MAKE_DIRECTORY "${root}/bin" "${root}/share/applications")
foreach(program ${OVK_INSTALLED_PROGRAMS})
  file(CREATE_LINK "../${OVK_PROGRAM_DIR}/${program}" "${root}/bin/${program}" SYMBOLIC)
endforeach()

# Exec names the program folder in double quotes: within them \ " ` $ take a backslash,
# and the value of the entry doubles every backslash once more.
set(OVK_PROGRAMS "${CMAKE_INSTALL_PREFIX}/${OVK_PROGRAM_DIR}")
string(REGEX REPLACE "([\\\\\"`$])" "\\\\\\1" OVK_PROGRAMS "${OVK_PROGRAMS}")
string(REPLACE "\\" "\\\\" OVK_PROGRAMS "${OVK_PROGRAMS}")
foreach(program ovk ovkread)
  list(FIND OVK_INSTALLED_PROGRAMS ${program} installed)
  if(installed GREATER -1)
    configure_file("${OVK_DESKTOP_TEMPLATES}/ovkbase-${program}.desktop.in"
                   "${root}/share/applications/ovkbase-${program}.desktop" @ONLY)
  endif()
endforeach()

if("$ENV{DESTDIR}" STREQUAL "")
  find_program(update_mime update-mime-database)
  find_program(update_desktop update-desktop-database)
  if(update_mime)
    execute_process(COMMAND ${update_mime} "${root}/share/mime" OUTPUT_QUIET ERROR_QUIET)
  endif()
  if(update_desktop)
    execute_process(COMMAND ${update_desktop} "${root}/share/applications"
                    OUTPUT_QUIET ERROR_QUIET)
  endif()
endif()
