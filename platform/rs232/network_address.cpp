// Network addresses in Com_Map.txt: "rtu-over-tcp://HOST:PORT", "rfc2217://HOST:PORT",
// "modbus-tcp://HOST[:PORT]".
#include <array>
#include <charconv>
#include <string>
#include <string_view>

#include "rs232.h"

namespace rs232 {
namespace {

// One recognised address prefix, the link kind it selects, and the TCP port used when the address
// names none.
struct Scheme {
  std::string_view prefix;
  Link link;
  int defaultPort;  // 0: the address must give one
};
// ParseNetworkAddress checks every entry and keeps the last match, but no prefix here begins
// another, so at most one matches.
constexpr std::array<Scheme, 3> kSchemes{{
    {"rtu-over-tcp://", Link::RtuOverTcp, 0},
    {"rfc2217://", Link::Rfc2217, 0},
    {"modbus-tcp://", Link::ModbusTcp, 502},
}};

// Stores the message only when the caller asked for one, and returns false so a parser step can
// fail in a single return statement.
bool Fail(std::string* why, std::string text) {
  if (why != nullptr) *why = std::move(text);
  return false;
}

// Host names: letters, digits, '-', '.', '_' (some plants name hosts so); IPv4 literals are names
// of this shape too. Anything else (a space, a slash, a user@) is a typing error, told at once
// rather than as "name not found" after a look-up.
bool PlainHost(std::string_view host) {
  // An empty host is refused, and so is one longer than 253 characters, the length limit of a DNS
  // name.
  if (host.empty() || host.size() > 253) return false;
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_';
    if (!ok) return false;
  }
  return true;
}

bool Ipv6Literal(std::string_view host) {
  if (host.empty() || host.size() > 45) return false;
  for (const char c : host) {
    const bool ok = (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' || c == '.';
    if (!ok) return false;
  }
  return host.find(':') != std::string_view::npos;
}

}  // namespace

// Brackets any host holding a colon so the port stays separable: host "::1" with port 502 gives
// "[::1]:502", host "plc1" gives "plc1:502".
std::string NetworkAddress::Shown() const {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(tcpPort);
}

// Three results: true for a valid address; false with `why` empty when the text has no "://" and
// is a device path; false with `why` set when a network address is malformed. OpenPath tells the
// last two apart by `why`.
bool ParseNetworkAddress(std::string_view text, NetworkAddress* address, std::string* why) {
  if (why != nullptr) why->clear();
  const Scheme* scheme = nullptr;
  for (const Scheme& s : kSchemes) {
    if (text.starts_with(s.prefix)) scheme = &s;
  }
  if (scheme == nullptr) {
    if (text.find("://") != std::string_view::npos) {
      return Fail(why, "unknown kind of address: use rtu-over-tcp://HOST:PORT, rfc2217://HOST:PORT or "
                       "modbus-tcp://HOST[:PORT]");
    }
    return false;  // a device path
  }
  const std::string form = std::string(scheme->prefix) + (scheme->defaultPort != 0 ? "HOST[:PORT]" : "HOST:PORT");
  std::string_view rest = text.substr(scheme->prefix.size());
  if (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  std::string_view host;
  std::string_view portText;
  bool hasPort = false;
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return Fail(why, "an IPv6 address lacks its closing ']': write " + form);
    host = rest.substr(1, close - 1);
    const std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return Fail(why, "unexpected text after the address: write " + form);
      portText = after.substr(1);
      hasPort = true;
    }
    if (!Ipv6Literal(host)) return Fail(why, "not an IPv6 address between the brackets: write " + form);
  } else {
    // The last colon separates the port, so a host that still holds a colon is an unbracketed IPv6
    // address and gets a hint instead.
    const std::size_t colon = rest.rfind(':');
    if (colon != std::string_view::npos) {
      host = rest.substr(0, colon);
      portText = rest.substr(colon + 1);
      hasPort = true;
      if (host.find(':') != std::string_view::npos) {
        return Fail(why, "an IPv6 address goes between brackets: write " + std::string(scheme->prefix) + "[ADDRESS]:PORT");
      }
    } else {
      host = rest;
    }
    if (host.empty()) return Fail(why, "no host: write " + form);
    if (!PlainHost(host)) return Fail(why, "not a host name or address: \"" + std::string(host) + "\": write " + form);
  }
  int port = scheme->defaultPort;
  if (hasPort) {
    int value = 0;
    // The whole text must be digits: "502x", "+502" and "-1" fail, and an empty port after the
    // colon fails through the empty check.
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), value);
    if (portText.empty() || ec != std::errc() || end != portText.data() + portText.size() || value < 1 ||
        value > 65535) {
      return Fail(why, "TCP port not 1 to 65535: write " + form);
    }
    port = value;
  }
  if (port == 0) return Fail(why, "no TCP port: write " + form);
  if (address != nullptr) *address = {scheme->link, std::string(host), port};
  return true;
}

// Gives a default-built address when the port maps to a device path, to nothing, or to a malformed
// address.
NetworkAddress PortAddress(int port) {
  NetworkAddress address;
  if (!ParseNetworkAddress(DevicePathForPort(port), &address, nullptr)) return {};
  return address;
}

}  // namespace rs232
