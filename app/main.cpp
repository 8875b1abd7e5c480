// SPDX-License-Identifier: MIT
#include "startup.h"

int main(int argc, char** argv) {
    return tavrel::RunTavrel(argc, argv);
}
