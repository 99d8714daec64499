// Starting the target program with the new document, as the user the
// converter runs as: through the user's service manager (systemd-run
// --user) where the user has one, else directly in a session of its own.
#pragma once

#include <string>
#include <vector>

namespace prnconv {

// Starts program with the arguments, without waiting; false with the
// system's error value when it cannot be started.
bool start_program(const std::string& program, const std::vector<std::string>& args, int& error);

}  // namespace prnconv
