# SPDX-License-Identifier: GPL-3.0-or-later
# The product's code again, with a JUCE of its own that can host plug-ins, read FLAC and run
# modal loops: the library that the tools, the tests, the benchmarks and the fuzzers link, so
# that none of that reaches the plug-in's binaries. JUCE is compiled once for all of them.
add_library (tervane_tools_core STATIC)
tervane_add_product_sources (tervane_tools_core)
tervane_link_juce (tervane_tools_core)

target_compile_definitions (tervane_tools_core PUBLIC
    ${TERVANE_JUCE_DEFINITIONS}
    JUCE_PLUGINHOST_VST3=1
    JUCE_PLUGINHOST_LV2=1
    JUCE_USE_FLAC=1
    JUCE_MODAL_LOOPS_PERMITTED=1)

# What links this library sees JUCE's headers with the same settings, without compiling JUCE's
# modules again.
target_include_directories (tervane_tools_core INTERFACE
    $<TARGET_PROPERTY:tervane_tools_core,INCLUDE_DIRECTORIES>)
target_compile_definitions (tervane_tools_core INTERFACE
    $<TARGET_PROPERTY:tervane_tools_core,COMPILE_DEFINITIONS>)

function (tervane_link_tools_core target)
    target_link_libraries (${target} PRIVATE tervane_tools_core)
endfunction()

# WAV, RF64 and AIFF files read and written with our own code, metadata and all: for the decoder,
# its tests and its fuzzer.
add_library (tervane_audio_files STATIC
    ${CMAKE_SOURCE_DIR}/tools/decode/AudioFileLayout.cpp
    ${CMAKE_SOURCE_DIR}/tools/decode/LayoutReader.cpp
    ${CMAKE_SOURCE_DIR}/tools/decode/LayoutWriter.cpp
    ${CMAKE_SOURCE_DIR}/tools/decode/SampleCoding.cpp
    ${CMAKE_SOURCE_DIR}/tools/decode/CarriedMetadata.cpp
    ${CMAKE_SOURCE_DIR}/tools/decode/FlacComments.cpp
    ${CMAKE_SOURCE_DIR}/tools/decode/StandardStreams.cpp
    ${CMAKE_SOURCE_DIR}/tools/decode/StreamReader.cpp)
tervane_link_tools_core (tervane_audio_files)
target_include_directories (tervane_audio_files PUBLIC ${CMAKE_SOURCE_DIR}/tools/decode)

# Loading exactly the bundles asked for, for the tools, the tests and the benchmarks.
add_library (tervane_hosting STATIC ${CMAKE_SOURCE_DIR}/tools/hosting/BundleHost.cpp)
tervane_link_tools_core (tervane_hosting)
target_include_directories (tervane_hosting PUBLIC ${CMAKE_SOURCE_DIR}/tools)

# What a decode measures of a take as its audio streams past, for the decoder and its tests.
add_library (tervane_take_summary STATIC
    ${CMAKE_SOURCE_DIR}/tools/decode/measure/Goniometer.cpp
    ${CMAKE_SOURCE_DIR}/tools/decode/measure/LevelSums.cpp
    ${CMAKE_SOURCE_DIR}/tools/decode/measure/LoudnessMeter.cpp
    ${CMAKE_SOURCE_DIR}/tools/decode/measure/TakeMetadata.cpp
    ${CMAKE_SOURCE_DIR}/tools/decode/measure/TakeSummary.cpp
    ${CMAKE_SOURCE_DIR}/tools/decode/measure/TruePeakMeter.cpp)
tervane_link_tools_core (tervane_take_summary)
target_link_libraries (tervane_take_summary PUBLIC tervane_audio_files)
target_include_directories (tervane_take_summary PUBLIC ${CMAKE_SOURCE_DIR}/tools/decode/measure)
