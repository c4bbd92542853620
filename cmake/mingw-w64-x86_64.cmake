# Cross-build for 64-bit Windows with Debian's MinGW-w64 (the POSIX thread model, which Qt's
# std::thread and std::mutex need). The Qt built by scripts/windows/build-qt-mingw.sh comes in
# as QUIL_QT_PREFIX; moc, rcc and uic are the host's Qt of the same version.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUIL_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUIL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUIL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QUIL_MINGW_TRIPLE}-windres)

# try_compile projects see the toolchain again, without the cache.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUIL_QT_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${QUIL_MINGW_TRIPLE} ${QUIL_QT_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
if(QUIL_QT_PREFIX)
    list(APPEND CMAKE_PREFIX_PATH ${QUIL_QT_PREFIX})
endif()
if(NOT QT_HOST_PATH)
    set(QT_HOST_PATH /usr)
    set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()
