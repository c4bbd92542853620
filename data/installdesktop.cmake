# Run by `cmake --install` and cpack: makes the desktop file with the installed program's full path
# in Exec and installs it. CMAKE_INSTALL_PREFIX is the prefix of this install; DESTDIR, where
# set, is left to file(INSTALL), since it is no part of the path on the installed system.
set(exec "${QUIL_DESKTOP_BINDIR}/quil")
if(NOT IS_ABSOLUTE "${exec}")
    set(exec "${CMAKE_INSTALL_PREFIX}/${exec}")
endif()
cmake_path(NORMAL_PATH exec)
# A path with spaces or characters that the desktop entry reserves goes in quotes, with its
# reserved characters escaped for the quotes and then for the string.
if(NOT exec MATCHES "^[A-Za-z0-9/._+-]+$")
    string(REGEX REPLACE "([\"`$\\\\])" "\\\\\\1" exec "${exec}")
    string(REPLACE "\\" "\\\\" exec "${exec}")
    set(exec "\"${exec}\"")
endif()
set(QUIL_DESKTOP_EXEC "${exec}")
configure_file("${QUIL_DESKTOP_TEMPLATE}" "${QUIL_DESKTOP_MADE}" @ONLY)
file(INSTALL "${QUIL_DESKTOP_MADE}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${QUIL_DESKTOP_DATADIR}/applications")
