// SPDX-License-Identifier: MIT
// A shared library that holds none of the functions the program loads: put in place of one of
// them, it stands for a library that is missing or of the wrong kind.

extern "C" int tarvolen_stand_in() { return 0; }
