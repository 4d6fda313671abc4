# SPDX-License-Identifier: GPL-3.0-or-later
# Renders the editor as the README shows it, at each scale, and compares every picture byte for
# byte with the one in docs/ (editor.png at 1, editor@2x.png at 2 and so on). Each scale is rendered
# with the machine's own fonts, with no fonts at all, with a serif face alone (which JUCE then
# takes for its default sans-serif) and, where it is installed, with Liberation's alone (the
# sans-serif JUCE prefers to all others). The editor brings its own typeface, so the machine's
# fonts must change nothing.
#
# cmake -DRENDERER=... -DDOCS=... -DWORK=... -DSCALES="1 1.5 2" -P CheckEditorPicture.cmake
set (liberation /usr/share/fonts/truetype/liberation)
set (serif /usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf)

if (NOT EXISTS ${serif})
    message (FATAL_ERROR "${serif} is missing: install fonts-dejavu-core (scripts/bootstrap does)")
endif()

file (REMOVE_RECURSE ${WORK})
file (MAKE_DIRECTORY ${WORK}/no-fonts ${WORK}/serif-only)
file (COPY ${serif} DESTINATION ${WORK}/serif-only)
separate_arguments (SCALES)
set (font_sets machine none serif)

if (IS_DIRECTORY ${liberation})
    list (APPEND font_sets liberation)
endif()

foreach (scale IN LISTS SCALES)
    if (scale STREQUAL "1")
        set (name editor.png)
    else()
        set (name editor@${scale}x.png)
    endif()

    set (command ${RENDERER} ${WORK}/${name} --mid 0 --side -4 --peaks 0.56 0.33 --scale ${scale})

    foreach (fonts IN LISTS font_sets)
        if (fonts STREQUAL "machine")
            set (environment)
        elseif (fonts STREQUAL "none")
            set (environment JUCE_FONT_PATH=${WORK}/no-fonts)
        elseif (fonts STREQUAL "serif")
            set (environment JUCE_FONT_PATH=${WORK}/serif-only)
        else()
            set (environment JUCE_FONT_PATH=${liberation})
        endif()

        execute_process (COMMAND ${CMAKE_COMMAND} -E env ${environment} ${command} RESULT_VARIABLE result)

        if (NOT result EQUAL 0)
            message (FATAL_ERROR "the renderer failed at a scale of ${scale} with the ${fonts} fonts: ${result}")
        endif()

        execute_process (COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK}/${name} ${DOCS}/${name} RESULT_VARIABLE differs)

        if (differs)
            message (FATAL_ERROR "docs/${name} is not what the editor draws at a scale of ${scale} with the ${fonts} fonts; "
                                 "if the editor's look changed on purpose, run: tervane-render-editor docs/${name} "
                                 "--mid 0 --side -4 --peaks 0.56 0.33 --scale ${scale}")
        endif()
    endforeach()
endforeach()
