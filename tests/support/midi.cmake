# SPDX-License-Identifier: MIT
# The fake MIDI device, on JACK or a pty, linked to libjack itself rather than through the
# port library it helps to test; openpty() is in libutil.
if(NOT TARGET PkgConfig::JACK)
    pkg_check_modules(JACK REQUIRED IMPORTED_TARGET jack)
endif()
add_executable(fake_midi_device ${CMAKE_CURRENT_SOURCE_DIR}/../tools/fake_midi_device.cpp)
target_link_libraries(fake_midi_device PRIVATE PkgConfig::JACK util tavrel_build_options)

# The private JACK server and the fake device as the midi tests start and read them.
add_library(tavrel_midi_test_support STATIC midi_fixture.cpp midi_fixture.h)
target_include_directories(tavrel_midi_test_support PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(tavrel_midi_test_support
    PUBLIC Qt6::Core Qt6::Test PkgConfig::JACK
    PRIVATE tavrel_build_options)
target_compile_definitions(tavrel_midi_test_support PRIVATE
    TAVREL_FAKE_DEVICE_EXECUTABLE="$<TARGET_FILE:fake_midi_device>")
add_dependencies(tavrel_midi_test_support fake_midi_device)
