// Starting the target program with the new document. On this platform the
// converter starts it directly as the user it runs as; the session launcher
// of the print queue takes this over where the converter runs outside the
// user's session.
#pragma once

#include <string>
#include <vector>

namespace prnconv {

// Starts program with the arguments, without waiting; false with the
// system's error value when it cannot be started.
bool start_program(const std::string& program, const std::vector<std::string>& args, int& error);

}  // namespace prnconv
