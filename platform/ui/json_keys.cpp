// Typed reading of panel-file JSON: every wrong key is refused with the place it was found.
#include "json_keys.h"

#include <cstdint>

namespace ui::panel_file {

// An empty place leaves only the reason, for errors about the file as a whole; otherwise the text
// reads "place: reason", e.g. "panel 3: unknown character set". It always throws LoadError, so a
// call ends the caller's path.
void reject(const std::string& place, const std::string& reason)
{
  throw LoadError(place.empty() ? reason : place + ": " + reason);
}

// Returns a pointer into object, or nullptr when the key is absent; the readers below apply their
// fallback only on nullptr, so a key present with any value counts as present.
const json* member(const json& object, const char* key)
{
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Accepts only JSON integers that fit in 32 bits; a float such as 3.0, a string or 3000000000 is
// refused rather than converted, and an absent key yields fallback.
int intKey(const json& object, const char* key, const std::string& place, int fallback)
{
  const json* v = member(object, key);
  if (v == nullptr) return fallback;
  // Unsigned and signed integers are checked through separate getters, so a large unsigned value
  // is compared as unsigned and not first turned into a signed one.
  const bool fits = v->is_number_unsigned() ? v->get<unsigned long long>() <= INT32_MAX
                                            : v->is_number_integer() && v->get<long long>() >= INT32_MIN &&
                                                  v->get<long long>() <= INT32_MAX;
  if (!fits) reject(place, "key \"" + std::string(key) + "\" must be an integer");
  return v->get<int>();
}

// Presence is checked first so a missing key gets its own message; the fallback 0 passed on is
// then never returned.
int requiredInt(const json& object, const char* key, const std::string& place)
{
  if (member(object, key) == nullptr) reject(place, "missing key \"" + std::string(key) + "\"");
  return intKey(object, key, place, 0);
}

// Any JSON number, integer or not, is accepted and widened to double.
double numberKey(const json& object, const char* key, const std::string& place, double fallback)
{
  const json* v = member(object, key);
  if (v == nullptr) return fallback;
  if (!v->is_number()) reject(place, "key \"" + std::string(key) + "\" must be a number");
  return v->get<double>();
}

bool boolKey(const json& object, const char* key, const std::string& place, bool fallback)
{
  const json* v = member(object, key);
  if (v == nullptr) return fallback;
  if (!v->is_boolean()) reject(place, "key \"" + std::string(key) + "\" must be true or false");
  return v->get<bool>();
}

std::string textKey(const json& object, const char* key, const std::string& place, std::string fallback)
{
  const json* v = member(object, key);
  if (v == nullptr) return fallback;
  if (!v->is_string()) reject(place, "key \"" + std::string(key) + "\" must be text");
  return v->get<std::string>();
}

// Accepts an integer, or exactly eight characters: "0x" or "0X" then six hex digits, so "0x0000FF"
// gives 255. Any other form leaves color at -1, which the range check refuses, so one message
// covers every bad form, integers outside 0 to 0xFFFFFF included.
int colorKey(const json& object, const char* key, const std::string& place, int fallback)
{
  const json* v = member(object, key);
  if (v == nullptr) return fallback;
  long long color = -1;
  if (v->is_number_integer()) {
    color = v->get<long long>();
  } else if (v->is_string()) {
    const std::string text = v->get<std::string>();
    if (text.size() == 8 && (text.rfind("0x", 0) == 0 || text.rfind("0X", 0) == 0) &&
        text.find_first_not_of("0123456789abcdefABCDEF", 2) == std::string::npos) {
      // Six hex digits cannot exceed 0xFFFFFF, so this conversion stays in range.
      color = std::stoll(text.substr(2), nullptr, 16);
    }
  }
  if (color < 0 || color > 0xFFFFFF) reject(place, "key \"" + std::string(key) + "\" must be a colour \"0xRRGGBB\"");
  return static_cast<int>(color);
}

// An absent key means 0 and true/false map to 1/0; a number goes through intKey, so 1.0 is refused
// as not an integer before the 0/1 check.
int stateKey(const json& object, const char* key, const std::string& place)
{
  const json* v = member(object, key);
  if (v == nullptr) return 0;
  if (v->is_boolean()) return v->get<bool>() ? 1 : 0;
  int state = intKey(object, key, place, 0);
  if (state != 0 && state != 1) reject(place, "key \"" + std::string(key) + "\" must be 0 or 1");
  return state;
}

const json& arrayKey(const json& object, const char* key, const std::string& place)
{
  // A function-local static outlives every call, so a missing key can still be answered by
  // reference; callers then loop over zero entries.
  static const json empty = json::array();
  const json* v = member(object, key);
  if (v == nullptr) return empty;
  if (!v->is_array()) reject(place, "key \"" + std::string(key) + "\" must be a list");
  return *v;
}

void requireObject(const json& value, const std::string& place)
{
  if (!value.is_object()) reject(place, "must be an object {...}");
}

// "line 3, column 7" of a byte offset, for people who open the file in an editor.
std::string lineAndColumn(const std::string& text, std::size_t byte)
{
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

namespace {

// The parser quotes what it last read, which may be the very bytes that are not UTF-8; the
// message must stay printable wherever it is shown.
std::string printable(const std::string& text)
{
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // Length from the lead byte: 0xxxxxxx is 1, 110xxxxx 2, 1110xxxx 3, 11110xxx 4; a stray
    // continuation byte or any other lead gets 0 and so is never whole.
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    bool whole = length != 0 && i + length <= text.size();
    for (std::size_t k = 1; whole && k < length; ++k) whole = (static_cast<unsigned char>(text[i + k]) & 0xC0) == 0x80;
    // Control characters other than tab, newline included, also become '?', which keeps the
    // message on one line.
    if (whole && (lead >= 0x20 || lead == '\t')) {
      out.append(text, i, length);
      i += length;
    } else {
      // Only one byte is skipped, so each following byte of a broken sequence is judged on its
      // own: "\xC3(" becomes "?(".
      out += '?';
      ++i;
    }
  }
  return out;
}

}  // namespace

std::string exceptionReason(const json::exception& error)
{
  std::string what = error.what();
  // Drops the library's "[json.exception.…] " id; a text not in that form is kept whole.
  if (what.rfind("[json.exception.", 0) == 0) {
    const auto end = what.find("] ");
    if (end != std::string::npos) what.erase(0, end + 2);
  }
  return printable(what);
}

std::string parseReason(const json::parse_error& error)
{
  // nlohmann's text starts with its own id and position; keep only the reason after them.
  std::string what = error.what();
  // The ": " is searched only after "parse error"; when either is absent the whole text is kept,
  // still passed through printable.
  auto colon = what.find(": ", what.find("parse error"));
  return printable(colon == std::string::npos ? what : what.substr(colon + 2));
}

}  // namespace ui::panel_file
