// SPDX-License-Identifier: MIT
// The program's own start path, ending after the first frame.
#include "Tavrel_Form.h"
#include "first_frame.h"
#include "startup.h"

int main(int argc, char** argv) {
    return tavrel::RunTavrel(argc, argv,
                             [](tavrel::TForm1& form) { new QuitAfterFirstFrame(&form); });
}
