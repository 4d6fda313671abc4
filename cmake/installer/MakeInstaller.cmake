# SPDX-License-Identifier: GPL-3.0-or-later
# Makes the Windows installer from the files the zip ships, so that both always hold the same:
# CPack runs this after making the zip (its External generator), and the tests run it by hand on a
# folder of files of their own:
#
#   cmake -DSTAGING=FOLDER -DVERSION=1.2.3.4 -DOUTPUT=setup.exe -P MakeInstaller.cmake
#
# Every file of the staging folder must have a place in the installer; README.txt, the zip's note
# on where to copy each file by hand, is the zip's alone.
cmake_minimum_required (VERSION 3.22)

set (tervane_installer_dir ${CMAKE_CURRENT_LIST_DIR})

# NSIS text: a path in Windows' form, and the quotes NSIS wants around it.
function (tervane_nsis_path out path)
    string (REPLACE "/" "\\" path "${path}")
    set (${out} "${path}" PARENT_SCOPE)
endfunction()

# Writes the macros that the installer script expands: for each part, the files it installs and
# the same files and folders taken away again, deepest first.
function (tervane_write_payload staging payload)
    file (GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${staging}" "${staging}/*")
    list (SORT files)

    # Where each part goes: the bundle into the folder its macro is given, the rest beside the
    # uninstaller.
    set (parts Vst3 App Decoder Common)
    set (target_Vst3 "\${folder}\\")
    set (target_App "$INSTDIR\\")
    set (target_Decoder "$INSTDIR\\")
    set (target_Common "$INSTDIR\\")

    foreach (part IN LISTS parts)
        set (install_${part} "")
        set (uninstall_${part} "")
        set (folders_${part} "")
    endforeach()

    foreach (file IN LISTS files)
        if (file MATCHES "^ORVATervane64bit\\.vst3/")
            set (part Vst3)
        elseif (file STREQUAL "ORVATervane64bit.exe")
            set (part App)
        elseif (file STREQUAL "tervane-decode.exe")
            set (part Decoder)
        elseif (file STREQUAL "LICENSE.txt")
            set (part Common)
        elseif (file STREQUAL "README.txt")
            continue()
        else()
            message (FATAL_ERROR "the installer has no place for ${file}: give it one in ${CMAKE_CURRENT_FUNCTION_LIST_FILE}")
        endif()

        set (target "${target_${part}}")
        get_filename_component (folder "${file}" DIRECTORY)
        tervane_nsis_path (windows_file "${file}")
        tervane_nsis_path (windows_folder "${folder}")
        # A $ in a build folder's name would start a variable in NSIS.
        string (REPLACE "$" "$$" source "${staging}/${file}")

        if (folder STREQUAL "")
            string (REGEX REPLACE "\\\\$" "" top "${target}")
            string (APPEND install_${part} "    SetOutPath \"${top}\"\n")
        else()
            string (APPEND install_${part} "    SetOutPath \"${target}${windows_folder}\"\n")

            # The folder and every folder above it, for the uninstaller.
            while (NOT folder STREQUAL "")
                list (APPEND folders_${part} "${folder}")
                get_filename_component (folder "${folder}" DIRECTORY)
            endwhile()
        endif()

        string (APPEND install_${part} "    File \"${source}\"\n")
        string (APPEND uninstall_${part} "    Delete \"${target}${windows_file}\"\n")
    endforeach()

    set (text "; Made by MakeInstaller.cmake from the files the zip ships.\n")
    foreach (part IN LISTS parts)
        set (target "${target_${part}}")

        # Deepest first: a folder goes once it is empty, and only then its parent.
        list (REMOVE_DUPLICATES folders_${part})
        list (SORT folders_${part})
        list (REVERSE folders_${part})
        foreach (folder IN LISTS folders_${part})
            tervane_nsis_path (windows_folder "${folder}")
            string (APPEND uninstall_${part} "    RMDir \"${target}${windows_folder}\"\n")
        endforeach()

        if (part STREQUAL "Vst3")
            set (parameter " folder")
        else()
            set (parameter "")
        endif()

        string (APPEND text "\n!macro Install${part}Files${parameter}\n${install_${part}}!macroend\n")
        string (APPEND text "\n!macro Uninstall${part}Files${parameter}\n${uninstall_${part}}!macroend\n")
    endforeach()

    file (WRITE "${payload}" "${text}")
endfunction()

function (tervane_make_installer staging version output)
    find_program (MAKENSIS makensis REQUIRED)
    find_program (CONVERT convert REQUIRED)

    get_filename_component (output "${output}" ABSOLUTE)
    set (work "${output}.work")
    file (REMOVE_RECURSE "${work}")
    file (MAKE_DIRECTORY "${work}")

    tervane_write_payload ("${staging}" "${work}/payload.nsh")

    # The installer's icon, from the app's artwork at the sizes Windows shows.
    execute_process (COMMAND "${CONVERT}" "${tervane_installer_dir}/../../assets/tervane-icon.png"
                             -define icon:auto-resize=256,48,32,16 "${work}/tervane.ico"
                     COMMAND_ERROR_IS_FATAL ANY)

    execute_process (COMMAND "${MAKENSIS}" -V2 -WX -INPUTCHARSET UTF8
                             "-DVERSION=${version}" "-DPAYLOAD=${work}/payload.nsh"
                             "-DLICENSE=${staging}/LICENSE.txt" "-DICON=${work}/tervane.ico"
                             "-DOUTFILE=${output}" "${tervane_installer_dir}/../../packaging/tervane.nsi"
                     RESULT_VARIABLE result OUTPUT_VARIABLE log ERROR_VARIABLE log)

    if (NOT result EQUAL 0)
        message (FATAL_ERROR "makensis failed:\n${log}")
    endif()

    file (REMOVE_RECURSE "${work}")
endfunction()

if (CPACK_PACKAGE_DIRECTORY)
    # Under CPack, after the zip: the installer is made from the zip's own files, so that what it
    # installs is byte for byte what the zip holds (stripping again would stamp another time into
    # every binary).
    set (zip "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}.zip")
    if (NOT EXISTS "${zip}")
        message (FATAL_ERROR "no ${zip}: CPACK_GENERATOR must list ZIP before External")
    endif()

    set (unpacked "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}-unpacked")
    file (REMOVE_RECURSE "${unpacked}")
    file (ARCHIVE_EXTRACT INPUT "${zip}" DESTINATION "${unpacked}")
    set (output "${CPACK_PACKAGE_DIRECTORY}/${CPACK_PACKAGE_FILE_NAME}-setup.exe")
    tervane_make_installer ("${unpacked}/${CPACK_PACKAGE_FILE_NAME}" "${CPACK_PACKAGE_VERSION}" "${output}")
    file (REMOVE_RECURSE "${unpacked}")
elseif (STAGING)
    tervane_make_installer ("${STAGING}" "${VERSION}" "${OUTPUT}")
endif()
