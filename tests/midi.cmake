# SPDX-License-Identifier: MIT
# The port library: choosing ports by name over lists of the test's own (unit); JACK for
# real, on a private server of the test's with a client of its own that links libjack,
# and paths over a pty pair (midi).
tavrel_add_test(tst_ports
    SOURCES tst_ports.cpp
    LIBRARIES tavrel_ports ${CMAKE_DL_LIBS}
    LABELS unit)

tavrel_add_test(tst_ports_path
    SOURCES tst_ports_path.cpp
    LIBRARIES tavrel_ports
    LABELS midi)
