# SPDX-License-Identifier: MIT
# The Debian package: everything the install rules put under the prefix, one package,
# so a new program's install() rules land in it without a change here.
set(CPACK_PACKAGE_NAME tavrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "${TAVREL_COMPANY_NAME}")
set(CPACK_PACKAGE_CONTACT "${TAVREL_MAINTAINER}")
set(CPACK_PACKAGE_HOMEPAGE_URL "${TAVREL_HOMEPAGE_URL}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "Tavrel converts the data bytes of MIDI System Exclusive messages, one
value at a time: two hexadecimal 7-bit data bytes, or four 4-bit nibbles,
to the decimal value, and a decimal value from 0 to 16383 back to the
bytes. Its window is Japanese, stays on top and runs as a single instance.

tavrel-convert makes the window's conversions on the command line and in
scripts, and those of other layouts: values in one to four 7-bit data bytes
or 4-bit nibbles in either byte order, signed in two's complement or with
an offset; Roland, sum and xor checksums over a range of a message,
appended or verified; data bytes written as 7F, 0x7F, $7F or 7Fh. It
also works on whole messages and .syx files, with the checksum range found
from the message, verified or fixed, explains each field of a message as
text or JSON, and adds and subtracts 7-bit addresses.")
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/package-only.cmake)
if(UNIX AND NOT APPLE)
    set(CPACK_GENERATOR DEB)
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Libraries from dpkg-shlibdeps; the font is what the window's Japanese texts are set in.
# tavrel-convert opens alsa-lib and libjack at run time, where dpkg-shlibdeps cannot see
# them: they are named by hand (PipeWire's libjack stands in for JACK's).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
    "fonts-ipafont-gothic, libasound2, libjack-jackd2-0 | libjack-0.125")
# A Wayland session without XWayland needs Qt's Wayland platform plugin.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS qt6-wayland)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
