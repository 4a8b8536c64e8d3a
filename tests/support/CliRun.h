#pragma once

// Runs the command-line tool under test (VELKA_CLI_PATH), or any command, through the
// shell, as scripts call it.

#include <cstdio>
#include <string>
#include <sys/wait.h>

struct CliRun {
    int exitCode; // -1 when the command did not exit by itself
    std::string output; // stdout, or stderr when asked for
};

inline CliRun RunCommand(const std::string& command)
{
    std::FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return {-1, {}};
    std::string output;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.append(buffer, n);
    const int status = pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// A path in single quotes for the shell; the tests' paths hold none.
inline std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

inline CliRun Cli(const std::string& arguments, bool stderrOnly = false)
{
    return RunCommand(Quoted(VELKA_CLI_PATH) + " " + arguments + (stderrOnly ? " 2>&1 >/dev/null" : " 2>/dev/null"));
}
