# SPDX-License-Identifier: GPL-3.0-or-later
# The Windows zip that CPack makes of the install: a folder ORVATervane64bit-<version>-windows-x64
# with the VST3 bundle in its standard layout, the Standalone app, tervane-decode.exe, the licence
# and a note on where each goes. The binaries are stripped.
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
configure_file (${CMAKE_SOURCE_DIR}/LICENSE ${CMAKE_BINARY_DIR}/package/LICENSE.txt NEWLINE_STYLE CRLF)
install (FILES ${CMAKE_BINARY_DIR}/package/README.txt ${CMAKE_BINARY_DIR}/package/LICENSE.txt DESTINATION .)

set (CPACK_GENERATOR ZIP)
set (CPACK_PACKAGE_NAME ORVATervane64bit)
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_VENDOR ORVA)
set (CPACK_PACKAGE_FILE_NAME ORVATervane64bit-${PROJECT_VERSION}-windows-x64)
set (CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set (CPACK_STRIP_FILES TRUE)
include (CPack)
