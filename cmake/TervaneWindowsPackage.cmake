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
configure_file (${CMAKE_SOURCE_DIR}/cmake/windows-readme.txt.in ${CMAKE_BINARY_DIR}/package/README.txt
                @ONLY NEWLINE_STYLE CRLF)
# The licence, then the notice of the loudness library that tervane-decode.exe holds.
find_file (TERVANE_EBUR128_NOTICE COPYING PATHS / PATH_SUFFIXES share/doc/libebur128 REQUIRED)
file (READ ${CMAKE_SOURCE_DIR}/LICENSE licence)
file (READ ${TERVANE_EBUR128_NOTICE} ebur128_notice)
file (WRITE ${CMAKE_BINARY_DIR}/package/LICENSE.in
      "${licence}\n\nThird-party notices\n===================\n\n"
      "tervane-decode.exe contains libebur128, under this licence:\n\n${ebur128_notice}")
configure_file (${CMAKE_BINARY_DIR}/package/LICENSE.in ${CMAKE_BINARY_DIR}/package/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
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
