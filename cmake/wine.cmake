# Running the cross-built programs on this machine: through Wine, with the Qt and MinGW runtime
# DLLs on Wine's search path. Tests run through ${CMAKE_BINARY_DIR}/wine-run.sh, and so can a
# developer: build-windows/wine-run.sh build-windows/quil/quil.exe
set(quil_dll_dirs ${QT6_INSTALL_PREFIX}/${QT6_INSTALL_BINS})
foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
        OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
    get_filename_component(dll_dir ${dll_path} DIRECTORY)
    get_filename_component(dll_dir ${dll_dir} REALPATH)
    list(APPEND quil_dll_dirs ${dll_dir})
endforeach()
list(REMOVE_DUPLICATES quil_dll_dirs)
# Wine's drive Z: is the root of the file system.
set(QUIL_WINEPATH "")
foreach(dir ${quil_dll_dirs})
    string(REPLACE "/" "\\" windows_dir "Z:${dir}")
    string(APPEND QUIL_WINEPATH "${windows_dir};")
endforeach()
set(QUIL_DLL_DIRS "${quil_dll_dirs}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/wine-run.sh.in ${CMAKE_BINARY_DIR}/wine-run.sh @ONLY
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_BINARY_DIR}/wine-run.sh)

# What scripts/windows/package.sh takes from this build.
string(REPLACE ";" ":" quil_dll_path "${quil_dll_dirs}")
file(WRITE ${CMAKE_BINARY_DIR}/package.env
    "QUIL_VERSION_TEXT=${QUIL_VERSION_TEXT}\n"
    "QUIL_DLL_PATH=${quil_dll_path}\n"
    "QUIL_QT_PLUGINS=${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}\n")
