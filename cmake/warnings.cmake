# SPDX-License-Identifier: MIT
# The warnings every target of ours is built with; the fuzz project, built apart by clang,
# takes the same list.
set(TAVREL_WARNING_FLAGS
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow
    -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual)
