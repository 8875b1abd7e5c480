# SPDX-License-Identifier: MIT
# The port library: choosing ports by name over lists of the test's own (unit); JACK for
# real, on a private server of the test's with a client of its own that links libjack,
# and paths over a pty pair (midi).
tavrel_add_test(tst_ports
    SOURCES tst_ports.cpp
    LIBRARIES tavrel_ports ${CMAKE_DL_LIBS}
    LABELS unit)

find_package(PkgConfig REQUIRED)
pkg_check_modules(TAVREL_TEST_JACK REQUIRED IMPORTED_TARGET jack)
tavrel_add_test(tst_ports_jack
    SOURCES tst_ports_jack.cpp
    LIBRARIES tavrel_ports PkgConfig::TAVREL_TEST_JACK
    LABELS midi)
# JACK's servers share one metadata store that each deletes as it ends, and libjack's
# threads have been seen to crash when the machine is loaded by other tests: the JACK tests
# run one at a time and alone.
set_tests_properties(tst_ports_jack PROPERTIES TIMEOUT 120 RESOURCE_LOCK jack RUN_SERIAL TRUE)
tavrel_add_test(tst_ports_path
    SOURCES tst_ports_path.cpp
    LIBRARIES tavrel_ports
    LABELS midi)

# The fake MIDI device itself (tests/tools/fake_midi_device.cpp), on a private JACK server
# and on a pty.
tavrel_add_test(tst_fake_device
    SOURCES tst_fake_device.cpp
    LIBRARIES tavrel_midi_test_support
    LABELS midi)
add_dependencies(tst_fake_device fake_midi_device)
# JACK servers of one user share a metadata store that each removes as it ends, failing the
# clients that open on another meanwhile: the tests with servers of their own take turns.
set_tests_properties(tst_fake_device PROPERTIES TIMEOUT 180 RESOURCE_LOCK jack RUN_SERIAL TRUE)

# tavrel-convert sending, receiving and asking, against the fake device on JACK and a pty.
tavrel_add_test(tst_convert_ports
    SOURCES tst_convert_ports.cpp
    LIBRARIES tavrel_midi_test_support tavrel_reference_model
    LABELS midi slow)
# An idle JACK client of the test's own: the CPU that JACK's wake-ups cost any client.
add_executable(idle_jack_client tools/idle_jack_client.cpp)
target_link_libraries(idle_jack_client PRIVATE PkgConfig::TAVREL_TEST_JACK tavrel_build_options)
target_compile_definitions(tst_convert_ports PRIVATE
    TAVREL_CONVERT_EXECUTABLE="$<TARGET_FILE:tavrel-convert>"
    TAVREL_IDLE_CLIENT_EXECUTABLE="$<TARGET_FILE:idle_jack_client>")
add_dependencies(tst_convert_ports tavrel-convert idle_jack_client)
set_tests_properties(tst_convert_ports PROPERTIES TIMEOUT 300 RESOURCE_LOCK jack RUN_SERIAL TRUE)
