// Serial ports by number (COMn), in the RS-232 library's procedural style, over POSIX termios.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

// Parity codes of OpenComConfig.
enum ComParity { PARITY_NONE = 0, PARITY_ODD = 1, PARITY_EVEN = 2 };

// Negative statuses. The reason behind the last failure of a port is kept: for a failed open one
// of "no such device", "permission denied (add the user to the group dialout and log in again)",
// "held by another process (ModemManager, pid 812)" (also a holder that takes no lock: the port is
// then not touched at all), "marked exclusive, though no program of yours has it open: ..." (a
// pseudo-terminal whose last user was killed; the reason names the program serving it), or the
// system's text. A port mapped to a network address fails with "connection refused by HOST:PORT
// (...)", "host unreachable: HOST:PORT (...)", "name not found: HOST (...)", "no answer from
// HOST:PORT within 3 s (...)", the reason of a malformed map entry ("Com_Map.txt: COMn ADDRESS:
// ..."), or for rfc2217:// what the server did not take; an open connection that ends fails a read
// or write with "connection closed by the server" or "connection reset by the server".
enum ComStatus {
  COM_OK = 0,
  COM_BAD_PORT_NUMBER = -1,   // not 1 to 256
  COM_NO_DEVICE = -2,         // no device path for the number, or the path does not exist
  COM_OPEN_FAILED = -3,       // open() refused (permission, not a tty, ...)
  COM_IN_USE = -4,            // held by this or another process
  COM_BAD_SETTING = -5,       // baud, parity, data or stop bits not supported
  COM_NOT_OPEN = -6,          // the port number is not open
  COM_IO_ERROR = -7,          // read, write or flush failed
  COM_TIMEOUT = -8,           // a write could not be completed in time, a network connect got no answer
  COM_BAD_ARGUMENT = -9,      // a null buffer or a negative count
};

// Opens port n with its device (deviceName is informational, e.g. "COM3": the device path comes
// from the port map). Baud 9600 to 115200, parity 0/1/2, data bits 5 to 8, stop bits 1 or 2;
// queue sizes are accepted and ignored. An already open port n is closed first.
// A port mapped to a network address connects instead, blocking the caller for at most
// rs232::kConnectSeconds: rfc2217:// sets the server's line to the settings and checks that it
// took them; rtu-over-tcp:// and modbus-tcp:// keep the settings (LastComSettings, CharSeconds)
// but leave the line to the server. Safe to call for different port numbers from several threads.
int OpenComConfig(int port, const char* deviceName, long baudRate, int parity, int dataBits, int stopBits,
                  int inputQueueSize, int outputQueueSize);
// Opens with 9600 bit/s, no parity, 8 data bits, 1 stop bit.
int OpenCom(int port, const char* deviceName);
int CloseCom(int port);  // closing a port that is not open returns COM_NOT_OPEN and does nothing
int SetComTime(int port, double timeoutSeconds);  // read and write time-out, default 10 s
// On a network link FlushInQ drops what has been received without waiting for more, and
// FlushOutQ succeeds doing nothing: what was sent is on its way.
int FlushInQ(int port);
int FlushOutQ(int port);
// Returns the number of bytes handed to the port, or a negative status.
int ComWrt(int port, const char* buffer, int count);
// Waits for `count` bytes or the time-out, whichever comes first; returns the number of bytes
// read (fewer on time-out) or a negative status.
int ComRd(int port, char* buffer, int count);

// Closes port n and opens it again with the same line settings and time-out: a device that went
// away (an adapter pulled out, a line that hung up) and came back is usable without a restart.
// The number is looked up again (Com_Map.txt, then the usual numbering), so a device that came
// back under another path, or a symbolic link re-pointed meanwhile, is found. COM_NOT_OPEN when n
// was never opened; otherwise the status of the open (the port stays closed on failure).
int ReopenCom(int port);

// Whether port n opens now: opened as OpenCom opens it and closed again at once, the device's line
// settings (baud rate, cooked or raw mode, echo) left as they were before; for a network address,
// a connect with the short time-out, closed again. The status of the open; after a failure
// GetComErrorText(n) says why.
int TestOpenCom(int port, const char* deviceName);

// Reason of the last failure on port n (empty when none), and a short text for a status.
std::string GetComErrorText(int port);
const char* GetComStatusText(int status);

namespace rs232 {
// Device path for port n: the mapping file "Com_Map.txt" in the working folder wins, then the
// conventional numbering (/dev/ttyS<k> = COM(k+1), /dev/ttyUSB<k> = COM(k+33),
// /dev/ttyACM<k> = COM(k+65)). Empty when the number has no path.
std::string DevicePathForPort(int port);
// The inverse, for port discovery: the number of a device path, 0 when it has none.
int PortForDevicePath(const std::string& path);
// For a program given a device path or a network address on its command line: port n names
// `path` (anything a Com_Map.txt line may name) in this process only, ahead of Com_Map.txt, which
// is neither read for n nor written. An empty path removes the entry.
void MapPortInProcess(int port, const std::string& path);
// The highest port number that names nothing now (no map entry, no such device present), 0 when
// every number is taken.
int UnusedPortNumber();
// "name, pid N" of another process that has the device open, empty when none is found (processes
// of other users are not readable without privileges). The program serving a pseudo-terminal's
// master side (the simulator) is the line's other end, not a holder.
std::string DeviceHolder(const std::string& path);
// Who has a device: the process holding it ("name, pid N", the lock's owner first) and, for a
// pseudo-terminal, the program serving its master side.
struct DeviceUsers {
  std::string holder;
  std::string farEnd;
};
DeviceUsers FindDeviceUsers(const std::string& path);
// Whether port n is open in this process.
bool IsOpen(int port);
// Whether open port n's device has hung up (a line whose other end closed, an adapter pulled
// out, a server that closed the connection): every read and write on it fails until it is
// reopened. Asks without waiting or reading;
// false for a port that is not open.
bool HungUp(int port);
// For a caller that frames the reply itself and stops as soon as it is complete: reads what has
// come, up to `count` bytes, waiting for the first byte until `deadline`. Returns the number of
// bytes read, 0 when none came by the deadline, or a negative status.
int ReadAvailable(int port, char* buffer, int count, std::chrono::steady_clock::time_point deadline);
// The read time-out of an open port in seconds (SetComTime), and the time one character takes on
// its line: start, data, parity and stop bits at the baud rate. 0 when the port is not open.
double ReadTimeout(int port);
double CharSeconds(int port);
// Which opening of this process port n is: a new number each time a port opens, 0 when it is not
// open. What a caller learnt about a line holds only for the opening it learnt it on.
unsigned long Opening(int port);

// What carries a port's bytes. A Com_Map.txt line may name a network address in place of a
// device path; the port number stays the handle everywhere.
enum class Link {
  Device,      // a local serial device (a path)
  RtuOverTcp,  // rtu-over-tcp://HOST:PORT: RTU frames over TCP, a device server in raw mode
  Rfc2217,     // rfc2217://HOST:PORT: the same over Telnet with COM-port control
  ModbusTcp,   // modbus-tcp://HOST[:PORT]: Modbus TCP (MBAP) to a gateway, port 502 unless given
};
struct NetworkAddress {
  Link link = Link::Device;
  std::string host;  // a name or a literal; an IPv6 literal without its brackets
  int tcpPort = 0;
  // "10.0.0.5:4001", "[fe80::1]:502": as a person reads it on screen.
  std::string Shown() const;
};
// Parses a network address of Com_Map.txt. False for anything else: a device path leaves *why
// empty, a network address that is not well formed says why ("no port number: write
// rtu-over-tcp://HOST:PORT").
bool ParseNetworkAddress(std::string_view text, NetworkAddress* address, std::string* why);
// What port n names now (the map, then the usual numbering), without opening it: link Device for a
// device path, for no entry and for a malformed address (whose open then fails with the reason).
NetworkAddress PortAddress(int port);
// The link open port n was opened on (Link::Device when it is not open): the transaction frames
// its requests for it (Modbus TCP or RTU) without reading the map again.
Link OpenLink(int port);
// A network connect gives up after this long: a dead server must not hold the window.
inline constexpr double kConnectSeconds = 3.0;

// What port n was last opened with (kept after it closed, for ReopenCom and for texts naming the
// line); false when it was never opened.
struct ComSettings {
  std::string path;
  long baudRate = 0;
  int parity = 0;
  int dataBits = 0;
  int stopBits = 0;
  double timeoutSeconds = 0;
};
bool LastComSettings(int port, ComSettings* settings);
}  // namespace rs232

// For tests only: a pseudo-terminal cannot carry parity (the kernel clears it), so a simulator in
// the same process learns the parity each open set on a device path through this side channel.
// Off unless a test switches it on; nothing a user edits reaches it.
namespace rs232::testing {
void RecordLineParity(bool on);
// Parity code (0 none, 1 odd, 2 even) of the last open of `path` while recording, -1 when none. For
// an rfc2217:// port, `path` is the address as Com_Map.txt gives it and the parity is the one the
// server confirmed.
int LineParity(const std::string& path);
}  // namespace rs232::testing
