# SPDX-License-Identifier: GPL-3.0-or-later
# What the plug-in is made of, in one place: its version, its sources and the JUCE settings of
# its own build. The product's code is compiled twice: into the plug-in, with a JUCE that holds
# nothing but what a plug-in needs, and into the tools' library (TervaneToolsCore.cmake).

# The version hosts are told: one byte per component of the project's version, most significant
# first (JUCE would derive it from three components only).
math (EXPR TERVANE_VERSION_CODE
      "(${PROJECT_VERSION_MAJOR} << 24) | (${PROJECT_VERSION_MINOR} << 16) | (${PROJECT_VERSION_PATCH} << 8) | ${PROJECT_VERSION_TWEAK}"
      OUTPUT_FORMAT HEXADECIMAL)
configure_file (${CMAKE_SOURCE_DIR}/source/plugin/TervaneVersion.h.in
                ${CMAKE_BINARY_DIR}/generated/TervaneVersion.h @ONLY)

set (TERVANE_LV2_URI "https://orvaaudio.com/plugins/tervane64bit")

# Debian's JUCE leaves out its own copies of libpng, libjpeg, zlib and FLAC: every build links
# them from elsewhere. On Linux they are the system's; Debian has none for MinGW, so the Windows
# build links the static ones that scripts/bootstrap builds from Debian's sources.
add_library (tervane_image_and_codec_libraries INTERFACE)

if (UNIX AND NOT APPLE)
    find_package (PkgConfig REQUIRED)
    pkg_check_modules (TERVANE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET GLOBAL libpng libjpeg zlib flac)
    target_link_libraries (tervane_image_and_codec_libraries INTERFACE PkgConfig::TERVANE_SYSTEM_LIBS)
elseif (MINGW)
    foreach (library png16 jpeg FLAC z)
        find_library (TERVANE_${library}_LIBRARY NAMES lib${library}.a REQUIRED)
        target_link_libraries (tervane_image_and_codec_libraries INTERFACE ${TERVANE_${library}_LIBRARY})
    endforeach()

    # FLAC is built with its stack protection, whose checks live in GCC's libssp on Windows.
    target_link_libraries (tervane_image_and_codec_libraries INTERFACE ssp)

    find_path (TERVANE_CODEC_INCLUDE_DIR FLAC/all.h REQUIRED)
    # FLAC's headers declare its functions as DLL imports unless told that it is linked statically.
    target_compile_definitions (tervane_image_and_codec_libraries INTERFACE FLAC__NO_DLL)
    # Everything statically, MinGW's own runtime included: no DLL of ours or of MinGW's has to
    # travel with a binary, and the "-lz" that JUCE's CMake adds takes the static zlib too.
    target_link_options (tervane_image_and_codec_libraries INTERFACE -static)
    target_include_directories (tervane_image_and_codec_libraries INTERFACE
        ${CMAKE_SOURCE_DIR}/cmake/mingw ${TERVANE_CODEC_INCLUDE_DIR})
endif()

# The editor's images, embedded under their own names (BinaryData::temp1 and so on), and their
# versions for high-density screens beside them (temp1@2x.png as BinaryData::temp1_2x): JUCE names
# each array after its file, so they are copied without the extension first.
set (TERVANE_ASSETS temp1 temp2 temp3 temp4 temp5 temp6 temp7 temp8 temp9 temp10 temp13 temp15)
set (TERVANE_EMBEDDED_ASSETS)

foreach (asset IN LISTS TERVANE_ASSETS)
    configure_file (${CMAKE_SOURCE_DIR}/assets/${asset}.png ${CMAKE_BINARY_DIR}/embedded/${asset} COPYONLY)
    configure_file (${CMAKE_SOURCE_DIR}/assets/${asset}@2x.png ${CMAKE_BINARY_DIR}/embedded/${asset}_2x COPYONLY)
    list (APPEND TERVANE_EMBEDDED_ASSETS ${CMAKE_BINARY_DIR}/embedded/${asset} ${CMAKE_BINARY_DIR}/embedded/${asset}_2x)
endforeach()

# The editor's typeface: DejaVu Sans in its four faces, from Debian's fonts-dejavu packages, cut
# down to the characters an editor of ours can show (Latin-1 and a few signs), so that its text
# looks the same whatever fonts a machine has. Kerning stays; hinting goes, as JUCE draws outlines.
find_program (TERVANE_FONT_SUBSETTER pyftsubset REQUIRED)
set (TERVANE_FONT_DIRECTORY /usr/share/fonts/truetype/dejavu)

foreach (face DejaVuSans DejaVuSans-Bold DejaVuSans-Oblique DejaVuSans-BoldOblique)
    set (source ${TERVANE_FONT_DIRECTORY}/${face}.ttf)
    set (subset ${CMAKE_BINARY_DIR}/embedded/${face}.ttf)

    if (NOT EXISTS ${source})
        message (FATAL_ERROR "${source} is missing: install fonts-dejavu-core and fonts-dejavu-extra")
    endif()

    # JUCE wants the files to embed when it configures; a new font package configures again.
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
    execute_process (
        COMMAND ${TERVANE_FONT_SUBSETTER} ${source} --output-file=${subset}
                --unicodes=U+0020-007E,U+00A0-00FF,U+2010-2026,U+2212,U+221E
                --legacy-kern --no-hinting --drop-tables+=FFTM
                --name-IDs=* --name-languages=* --name-legacy
        RESULT_VARIABLE result)

    if (NOT result EQUAL 0)
        message (FATAL_ERROR "pyftsubset could not cut down ${source}")
    endif()

    list (APPEND TERVANE_EMBEDDED_ASSETS ${subset})
endforeach()

juce_add_binary_data (TervaneAssets SOURCES ${TERVANE_EMBEDDED_ASSETS})
set_target_properties (TervaneAssets PROPERTIES POSITION_INDEPENDENT_CODE TRUE)

set (TERVANE_PRODUCT_SOURCES
    ${CMAKE_SOURCE_DIR}/source/processor/PluginConverter.cpp
    ${CMAKE_SOURCE_DIR}/source/processor/LevelText.cpp
    ${CMAKE_SOURCE_DIR}/source/processor/PluginParameter.cpp
    ${CMAKE_SOURCE_DIR}/source/processor/PluginProcessor.cpp
    ${CMAKE_SOURCE_DIR}/source/processor/PluginProcessor_Programs.cpp
    ${CMAKE_SOURCE_DIR}/source/processor/PluginProcessor_State.cpp
    ${CMAKE_SOURCE_DIR}/source/processor/PluginProcessor_ProcessReplacing.cpp
    ${CMAKE_SOURCE_DIR}/source/processor/MatrixKernel.cpp
    ${CMAKE_SOURCE_DIR}/source/processor/VectorPath.cpp
    ${CMAKE_SOURCE_DIR}/source/processor/XmlGate.cpp
    ${CMAKE_SOURCE_DIR}/source/editor/PluginEditor.cpp
    ${CMAKE_SOURCE_DIR}/source/editor/PluginEditor_UI.cpp
    ${CMAKE_SOURCE_DIR}/source/editor/PluginEditor_VolumeSlider.cpp
    ${CMAKE_SOURCE_DIR}/source/editor/PluginEditor_TextBox.cpp
    ${CMAKE_SOURCE_DIR}/source/editor/PluginEditor_LvMeter.cpp
    ${CMAKE_SOURCE_DIR}/source/editor/PluginEditor_GraphicalMS.cpp
    ${CMAKE_SOURCE_DIR}/source/editor/ScaledArtwork.cpp
    ${CMAKE_SOURCE_DIR}/source/editor/VBlankFallback.cpp
    ${CMAKE_SOURCE_DIR}/source/editor/EditorTypeface.cpp
    ${CMAKE_SOURCE_DIR}/source/editor/FaderLaw.cpp)

# The settings every build of JUCE here shares, plug-in or tools.
set (TERVANE_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_VST3_CAN_REPLACE_VST2=0
    JUCE_FORCE_USE_LEGACY_PARAM_IDS=1
    JUCE_USE_OGGVORBIS=0
    JUCE_USE_MP3AUDIOFORMAT=0)

# The product's code in a target that compiles JUCE itself.
function (tervane_add_product_sources target)
    target_sources (${target} PRIVATE ${TERVANE_PRODUCT_SOURCES})
    target_include_directories (${target} PUBLIC ${CMAKE_SOURCE_DIR}/source ${CMAKE_BINARY_DIR}/generated)
    target_link_libraries (${target} PRIVATE TervaneAssets)

    # The M/S matrix must round exactly as written: no fused multiply-add contraction.
    if (CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        set_source_files_properties (
            ${CMAKE_SOURCE_DIR}/source/processor/PluginProcessor_ProcessReplacing.cpp
            ${CMAKE_SOURCE_DIR}/source/processor/MatrixKernel.cpp
    ${CMAKE_SOURCE_DIR}/source/processor/VectorPath.cpp
            TARGET_DIRECTORY ${target}
            PROPERTIES COMPILE_OPTIONS "-ffp-contract=off")
    endif()
endfunction()

# JUCE's modules and the system libraries that Debian's JUCE leaves out (its bundled image and
# codec libraries), for a target that compiles JUCE itself.
function (tervane_link_juce target)
    target_link_libraries (${target}
        PRIVATE
            juce::juce_audio_utils
        PUBLIC
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags)

    target_link_libraries (${target} PUBLIC tervane_image_and_codec_libraries)

    # JUCE's FLAC reader shifts negative samples left, which the compilers we build with treat as
    # the multiplication it stands for; the sanitizer's check would stop every FLAC decode there.
    if (TERVANE_SANITIZE MATCHES "undefined")
        set_source_files_properties (${JUCE_MODULES_DIR}/juce_audio_formats/juce_audio_formats.cpp
            TARGET_DIRECTORY ${target}
            PROPERTIES COMPILE_OPTIONS "-fno-sanitize=shift-base")
    endif()
endfunction()

# A plug-in of ours: JUCE holds what a plug-in needs and no more (no plug-in hosting, no FLAC,
# no modal loops), and the VST3 and LV2 binaries export their formats' entry points only. The
# Standalone app plays through ALSA or JACK; JUCE loads the JACK library when the app starts, so
# the app runs without it too.
function (tervane_configure_plugin target lv2Uri)
    target_compile_definitions (${target} PUBLIC
        ${TERVANE_JUCE_DEFINITIONS}
        JUCE_PLUGINHOST_VST3=0
        JUCE_PLUGINHOST_LV2=0
        JUCE_USE_FLAC=0
        JUCE_MODAL_LOOPS_PERMITTED=0
        JUCE_ALSA=1
        JUCE_JACK=1
        JucePlugin_LV2URI="${lv2Uri}")

    tervane_link_juce (${target})

    if (UNIX AND NOT APPLE)
        foreach (format VST3 LV2)
            if (TARGET ${target}_${format})
                string (TOLOWER ${format} name)
                set (script ${CMAKE_SOURCE_DIR}/cmake/exports-${name}.map)
                target_link_options (${target}_${format} PRIVATE -Wl,--version-script=${script})
                set_property (TARGET ${target}_${format} APPEND PROPERTY LINK_DEPENDS ${script})
            endif()
        endforeach()
    endif()
endfunction()
