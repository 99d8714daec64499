// The commands of the virtual printer's job stream as the driver core writes
// them (the converter parses exactly these).
#pragma once

#include <cstdint>
#include <string>

namespace printer {

constexpr char kJobStart[] = "TelvoraBegin";
constexpr char kJobEnd[] = "\x1b" "ETelvoraEnd";

// ESC <group> n <letter>, for example command("*t", 200, 'R').
std::string command(const char* group, long n, char letter);

// PackBits of one row: runs of 2 to 128 equal bytes as a repeat, everything
// else as literals of up to 128 bytes.
void packbits(const uint8_t* row, size_t n, std::string& out);

}  // namespace printer
