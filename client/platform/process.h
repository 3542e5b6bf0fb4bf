// The running program.
#pragma once
#include <string>

// Full path of the program file as a system path ('/' separated), or "".
std::string GetModuleFileNameA();
