#pragma once

#include <string>
#include <vector>

// Exit codes: 0 done, 1 the input or output failed, 2 the command line is wrong.
inline constexpr int ExitFailure = 1;
inline constexpr int ExitUsage = 2;

int RunCommand(const std::vector<std::string>& args);
