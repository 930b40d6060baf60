// The instrument's command values from the installation settings file and the Com_Map.txt line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sim {

// The values the instrument's firmware expects with the initialize and scan commands.
struct CommandValues {
  std::optional<uint16_t> initialize_key;
  std::optional<uint16_t> scan_entry;
  std::optional<uint16_t> scan_exit;
};

// "0x5AA5" or "23205" to 0..65535; std::nullopt for anything else.
std::optional<uint16_t> ParseWord(const std::string& text);

// Reads [instrument] initialize_key, scan_entry and scan_exit from an ini file. Keys that are
// absent stay unset. False with the reason when the file cannot be read or a value is no 16-bit
// number.
bool LoadCommandValues(const std::string& path, CommandValues* values, std::string* error);

// "COM200 /dev/pts/7"
std::string ComMapLine(int com, const std::string& device);
// Writes the line for port `com` into a Com_Map.txt, replacing that port's earlier line and
// keeping every other line. False with the reason when the file cannot be written.
bool WriteComMapLine(const std::string& file, int com, const std::string& device, std::string* error);
// Removes the line of port `com` when it still names `device` (a pseudo-terminal number is reused
// by the next one opened, so a stale line could lead a program to someone else's terminal).
bool RemoveComMapLine(const std::string& file, int com, const std::string& device, std::string* error);

}  // namespace sim
