// SPDX-License-Identifier: MIT
#pragma once
#include "run/window_host.hpp"

namespace tarvolen {

// The generation run of the start button: checks the list file, tidies the window's boxes,
// asks for the output, filters the list line by line into it and reports the end.
void run_generation(WindowHost& host);

}  // namespace tarvolen
