# Installing, to any prefix (a user's own too):
#   lib/ovkbase/             the program folder: the programs, Language, plug-ins, help,
#                            samples and the program picture, found from the programs' own
#                            place, so the folder can move as a whole
#   bin/                     links to the programs
#   share/applications/      the desktop entries
#   share/mime/packages/     the library file type
#   share/icons/hicolor/     the program and library pictures
# Without DESTDIR the desktop's caches of the prefix are brought up to date.

set(OVK_PROGRAM_DIR lib/ovkbase)
set(OVK_PROGRAMS ovk ovkread ovktool)

# The program picture beside the programs in the build tree too, for the launchers the
# editor writes.
add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/bin/ovkbase.svg
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/icons/app.svg
          ${CMAKE_BINARY_DIR}/bin/ovkbase.svg
  DEPENDS ${CMAKE_SOURCE_DIR}/data/icons/app.svg VERBATIM)
add_custom_target(program_picture ALL DEPENDS ${CMAKE_BINARY_DIR}/bin/ovkbase.svg)

set(installed_programs)
foreach(program ${OVK_PROGRAMS})
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${OVK_PROGRAM_DIR})
    list(APPEND installed_programs ${program})
  endif()
endforeach()
foreach(folder Language plug-ins help samples)
  install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/${folder} DESTINATION ${OVK_PROGRAM_DIR} OPTIONAL)
endforeach()
install(FILES ${CMAKE_BINARY_DIR}/bin/ovkbase.svg DESTINATION ${OVK_PROGRAM_DIR})
install(FILES data/icons/app.svg DESTINATION share/icons/hicolor/scalable/apps
        RENAME ovkbase.svg)
install(FILES data/icons/app.svg DESTINATION share/icons/hicolor/scalable/mimetypes
        RENAME application-x-ovkbase-library.svg)
install(FILES data/desktop/ovkbase-library.xml DESTINATION share/mime/packages)

# The links in bin/ and the desktop entries name the prefix given at install time.
install(CODE "set(OVK_PROGRAM_DIR \"${OVK_PROGRAM_DIR}\")
set(OVK_INSTALLED_PROGRAMS \"${installed_programs}\")
set(OVK_DESKTOP_TEMPLATES \"${CMAKE_SOURCE_DIR}/data/desktop\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/install_desktop.cmake)
