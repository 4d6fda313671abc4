# SPDX-License-Identifier: GPL-3.0-or-later
# What CPack makes of the Windows install, from the same staged files: the zip, a folder
# ORVATervane64bit-<version>-windows-x64 with the VST3 bundle in its standard layout, the Standalone
# app, tervane-decode.exe, the licence and a note on where each goes; and the installer
# ORVATervane64bit-<version>-windows-x64-setup.exe, which puts each where it belongs (made by
# installer/MakeInstaller.cmake with Debian's NSIS). The binaries are stripped.
get_target_property (TERVANE_VST3_FILE ORVATervane64bit_VST3 JUCE_PLUGIN_ARTEFACT_FILE)

install (DIRECTORY ${TERVANE_VST3_FILE} DESTINATION .)
install (TARGETS ORVATervane64bit_Standalone RUNTIME DESTINATION .)

if (TARGET tervane-decode)
    install (TARGETS tervane-decode RUNTIME DESTINATION .)
endif()

# The bundle's module is a file of a folder to install, not a target: a stripping install
# (CPack's) strips it here.
install (CODE "
    if (CMAKE_INSTALL_DO_STRIP)
        execute_process (COMMAND \"${CMAKE_STRIP}\" --strip-unneeded
                             \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/ORVATervane64bit.vst3/Contents/x86_64-win/ORVATervane64bit.vst3\"
                         COMMAND_ERROR_IS_FATAL ANY)
    endif()")

# Windows' own editors expect CRLF line ends.
configure_file (${CMAKE_SOURCE_DIR}/packaging/windows-readme.txt.in ${CMAKE_BINARY_DIR}/package/README.txt
                @ONLY NEWLINE_STYLE CRLF)
# The licence, then the notices of the libraries linked statically into the binaries, whose
# licences ask for them in every copy: the ones scripts/bootstrap builds, and Debian's zlib and
# MinGW-w64 runtime (GCC's own runtime libraries ask for none).
set (notices "")
function (tervane_add_notice library file)
    find_file (notice_file ${file} PATHS ${ARGN} NO_CACHE REQUIRED NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
    file (READ ${notice_file} text)
    set (notices "${notices}\n\n${library}\n----------------------------------------\n\n${text}" PARENT_SCOPE)
endfunction()

set (built ${TERVANE_CROSS_LIBRARIES}/share/doc)
tervane_add_notice ("libpng" LICENSE ${built}/libpng)
tervane_add_notice ("libjpeg-turbo, based in part on the work of the Independent JPEG Group"
                    LICENSE.md ${built}/libjpeg-turbo)
tervane_add_notice ("libjpeg-turbo: the Independent JPEG Group's terms" README.ijg ${built}/libjpeg-turbo)
tervane_add_notice ("libFLAC (in tervane-decode.exe)" COPYING.Xiph ${built}/flac)
tervane_add_notice ("zlib" copyright /usr/share/doc/libz-mingw-w64)
tervane_add_notice ("The MinGW-w64 runtime and winpthreads" copyright /usr/share/doc/mingw-w64-x86-64-dev)

file (READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
string (CONCAT licence "${licence}\n\nThird-party notices\n===================\n\n"
        "The Windows binaries contain these libraries, each under its own licence.${notices}\n")
# Windows' own editors expect CRLF line ends; the texts come with LF or CRLF.
string (REPLACE "\r\n" "\n" licence "${licence}")
string (REPLACE "\n" "\r\n" licence "${licence}")
file (WRITE ${CMAKE_BINARY_DIR}/package/LICENSE.txt "${licence}")
install (FILES ${CMAKE_BINARY_DIR}/package/README.txt ${CMAKE_BINARY_DIR}/package/LICENSE.txt DESTINATION .)

set (CPACK_GENERATOR ZIP External)
set (CPACK_EXTERNAL_PACKAGE_SCRIPT ${CMAKE_SOURCE_DIR}/cmake/installer/MakeInstaller.cmake)
set (CPACK_PACKAGE_NAME ORVATervane64bit)
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_VENDOR ORVA)
set (CPACK_PACKAGE_FILE_NAME ORVATervane64bit-${PROJECT_VERSION}-windows-x64)
set (CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set (CPACK_STRIP_FILES TRUE)
include (CPack)
