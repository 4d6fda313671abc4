# SPDX-License-Identifier: GPL-3.0-or-later
# The JUCE settings every plug-in of ours is built with, so that the benchmarks' reference
# plug-in is wrapped exactly as the product is.
function (tervane_configure_plugin target lv2Uri)
    target_compile_definitions (${target} PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_FORCE_USE_LEGACY_PARAM_IDS=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_PLUGINHOST_VST3=1
        JUCE_PLUGINHOST_LV2=1
        JUCE_USE_FLAC=1
        JUCE_USE_OGGVORBIS=0
        JUCE_USE_MP3AUDIOFORMAT=0
        JucePlugin_LV2URI="${lv2Uri}")

    target_link_libraries (${target}
        PRIVATE
            juce::juce_audio_utils
        PUBLIC
            juce::juce_recommended_config_flags
            juce::juce_recommended_warning_flags)

    # Debian's JUCE leaves out its bundled image and codec libraries; use the system's.
    if (UNIX AND NOT APPLE)
        find_package (PkgConfig REQUIRED)
        pkg_check_modules (TERVANE_SYSTEM_LIBS REQUIRED IMPORTED_TARGET libpng libjpeg zlib flac)
        target_link_libraries (${target} PUBLIC PkgConfig::TERVANE_SYSTEM_LIBS)
    endif()
endfunction()
