# SPDX-License-Identifier: GPL-3.0-or-later
# Installing in the standard Linux layout, and the Debian package that CPack makes of it:
#   lib/vst3/ORVATervane64bit.vst3 and lib/lv2/ORVATervane64bit.lv2, where hosts look for them;
#   bin/ORVATervane64bit (the Standalone app) and bin/tervane-decode;
#   the decoder's man page, the app's desktop entry and icon, and the copyright.
include (GNUInstallDirs)

set (TERVANE_PACKAGE_NAME orva-tervane64bit)
set (TERVANE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${TERVANE_PACKAGE_NAME})

get_target_property (TERVANE_VST3_FILE ORVATervane64bit_VST3 JUCE_PLUGIN_ARTEFACT_FILE)
get_target_property (TERVANE_LV2_FILE ORVATervane64bit_LV2 LIBRARY_OUTPUT_DIRECTORY)

# Plug-in folders are named by the formats, not by the architecture's library folder.
install (DIRECTORY ${TERVANE_VST3_FILE} DESTINATION lib/vst3 USE_SOURCE_PERMISSIONS)
install (DIRECTORY ${TERVANE_LV2_FILE} DESTINATION lib/lv2 USE_SOURCE_PERMISSIONS)
install (TARGETS ORVATervane64bit_Standalone RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The bundles' binaries are files of folders to install, not targets, so a stripping install
# (CPack's) strips them here; their entry points stay in the dynamic symbol table.
install (CODE "
    if (CMAKE_INSTALL_DO_STRIP)
        foreach (binary lib/vst3/ORVATervane64bit.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux/ORVATervane64bit.so
                        lib/lv2/ORVATervane64bit.lv2/libORVATervane64bit.so)
            execute_process (COMMAND \"${CMAKE_STRIP}\" --strip-unneeded \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${binary}\"
                             COMMAND_ERROR_IS_FATAL ANY)
        endforeach()
    endif()")

if (TARGET tervane-decode)
    install (TARGETS tervane-decode RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()

# Debian wants manual pages and changelogs compressed, without a time stamp in the archive.
set (TERVANE_PACKAGE_FILES ${CMAKE_BINARY_DIR}/package)
string (TIMESTAMP TERVANE_CHANGELOG_DATE "%a, %d %b %Y %H:%M:%S +0000" UTC)
file (WRITE ${TERVANE_PACKAGE_FILES}/changelog
      "${TERVANE_PACKAGE_NAME} (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
      "  * Release ${PROJECT_VERSION}.\n\n"
      " -- ORVA <support@orvaaudio.com>  ${TERVANE_CHANGELOG_DATE}\n")

add_custom_command (OUTPUT ${TERVANE_PACKAGE_FILES}/tervane-decode.1.gz ${TERVANE_PACKAGE_FILES}/ORVATervane64bit.1.gz
                           ${TERVANE_PACKAGE_FILES}/changelog.gz
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/tervane-decode.1 > ${TERVANE_PACKAGE_FILES}/tervane-decode.1.gz
    COMMAND gzip -9n -c ${CMAKE_SOURCE_DIR}/docs/ORVATervane64bit.1 > ${TERVANE_PACKAGE_FILES}/ORVATervane64bit.1.gz
    COMMAND gzip -9n -c ${TERVANE_PACKAGE_FILES}/changelog > ${TERVANE_PACKAGE_FILES}/changelog.gz
    DEPENDS ${CMAKE_SOURCE_DIR}/docs/tervane-decode.1 ${CMAKE_SOURCE_DIR}/docs/ORVATervane64bit.1
            ${TERVANE_PACKAGE_FILES}/changelog
    VERBATIM)
add_custom_target (tervane_package_files ALL
    DEPENDS ${TERVANE_PACKAGE_FILES}/tervane-decode.1.gz ${TERVANE_PACKAGE_FILES}/ORVATervane64bit.1.gz
            ${TERVANE_PACKAGE_FILES}/changelog.gz)

install (FILES ${TERVANE_PACKAGE_FILES}/tervane-decode.1.gz ${TERVANE_PACKAGE_FILES}/ORVATervane64bit.1.gz
         DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install (FILES ${CMAKE_SOURCE_DIR}/packaging/orva-tervane64bit.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install (FILES ${CMAKE_SOURCE_DIR}/assets/tervane-icon.png
         DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps RENAME ${TERVANE_PACKAGE_NAME}.png)
install (FILES ${CMAKE_SOURCE_DIR}/packaging/debian-copyright DESTINATION ${TERVANE_DOC_DIR} RENAME copyright)
install (FILES ${TERVANE_PACKAGE_FILES}/changelog.gz DESTINATION ${TERVANE_DOC_DIR})

set (CPACK_GENERATOR DEB)
set (CPACK_PACKAGE_NAME ${TERVANE_PACKAGE_NAME})
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_VENDOR ORVA)
set (CPACK_PACKAGE_CONTACT "ORVA <support@orvaaudio.com>")
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "mid/side to left/right decoder: VST3 and LV2 plug-ins, app and batch decoder")
string (CONCAT CPACK_PACKAGE_DESCRIPTION
     "ORVA Tervane 64bit decodes a mid/side recording into left and right, with\n"
     "automatable Mid and Side levels from silence to +12 dB, seven programs and\n"
     "an editor with faders, level entry, meters and a pick-up-pattern display.\n"
     "\n"
     "This package holds the VST3 and LV2 plug-ins, the Standalone application\n"
     "(ALSA and JACK) and tervane-decode, which runs the plug-in over audio files.")
set (CPACK_DEBIAN_PACKAGE_SECTION sound)
set (CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set (CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvaaudio.com")
set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# A cross build is packed for the processor it was built for; dpkg-shlibdeps then finds its
# dependencies among that architecture's libraries.
if (CMAKE_CROSSCOMPILING)
    execute_process (COMMAND dpkg-architecture --host-type ${CMAKE_LIBRARY_ARCHITECTURE} --query DEB_HOST_ARCH
                     OUTPUT_VARIABLE CPACK_DEBIAN_PACKAGE_ARCHITECTURE OUTPUT_STRIP_TRAILING_WHITESPACE
                     ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
endif()
# The app loads the JACK library when it starts, if there is one.
set (CPACK_DEBIAN_PACKAGE_SUGGESTS "libjack-jackd2-0 | libjack0")
set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set (CPACK_DEBIAN_COMPRESSION_TYPE xz)

# A sanitizer build is packed only for the tests to unpack, never shipped, and its binaries are
# several hundred megabytes: xz would take minutes over them.
if (TERVANE_SANITIZE)
    set (CPACK_DEBIAN_COMPRESSION_TYPE gzip)
endif()

set (CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION TRUE)
set (CPACK_PACKAGING_INSTALL_PREFIX /usr)
set (CPACK_STRIP_FILES TRUE)
include (CPack)
