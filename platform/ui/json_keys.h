// Typed reading of panel-file JSON: every wrong key is refused with the place it was found.
#pragma once

#include <array>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace ui::panel_file {

using nlohmann::json;

// Carries "place: reason"; the file name is put in front when the load is given up.
class LoadError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

[[noreturn]] void reject(const std::string& place, const std::string& reason);

template <std::size_t N>
bool listed(const std::array<const char*, N>& keys, const std::string& key)
{
  for (const char* k : keys) {
    if (k != nullptr && key == k) return true;
  }
  return false;
}

template <std::size_t N>
void checkKeys(const json& object, const std::array<const char*, N>& keys, const std::string& place,
               const std::array<const char*, 5>* extra = nullptr)
{
  for (const auto& [key, value] : object.items()) {
    if (listed(keys, key) || (extra != nullptr && listed(*extra, key))) continue;
    reject(place, "unknown key \"" + key + "\"");
  }
}

const json* member(const json& object, const char* key);
int intKey(const json& object, const char* key, const std::string& place, int fallback);
int requiredInt(const json& object, const char* key, const std::string& place);
double numberKey(const json& object, const char* key, const std::string& place, double fallback);
bool boolKey(const json& object, const char* key, const std::string& place, bool fallback);
std::string textKey(const json& object, const char* key, const std::string& place, std::string fallback = {});
// Colours are written "0xRRGGBB" (as the programs name them) or as plain integers.
int colorKey(const json& object, const char* key, const std::string& place, int fallback);
// A 0/1 state may be written as a number or as true/false.
int stateKey(const json& object, const char* key, const std::string& place);
const json& arrayKey(const json& object, const char* key, const std::string& place);
void requireObject(const json& value, const std::string& place);

// For JSON syntax errors: "line 3, column 7" of a byte offset, and the parser's reason alone.
std::string lineAndColumn(const std::string& text, std::size_t byte);
std::string parseReason(const json::parse_error& error);
// Any other JSON error (a number out of range): the library's text without its own id.
std::string exceptionReason(const json::exception& error);

}  // namespace ui::panel_file
