// The link settings file "<model>_COMs.dat", its backup, and the baud and frame-format tables.
#pragma once

// Baud-rate index 0..4 and frame-format index 0..3: the same numbers as the instrument's baud
// and data-format codes and as the positions of both programs' rings.
#define BAUD_INDEX_COUNT 5
#define FRAME_INDEX_COUNT 4

struct Frame_format {
  int parity;     // 0 none, 1 odd, 2 even (the serial library's codes)
  int data_bits;  // always 8
  int stop_bits;  // 1 or 2
};

// Baud rate of an index, 0 when the index is outside 0..4.
long Baud_of_index(int baudIndex);
// Index of a baud rate, -1 when it is not one of the five.
int Index_of_baud(long baudRate);
// Frame format of an index; 0 and *format untouched when the index is outside 0..3.
int Frame_of_index(int frameIndex, Frame_format* format);
// Index of (parity, data bits, stop bits), -1 when it is none of the four.
int Index_of_frame(int parity, int dataBits, int stopBits);

// What the link settings file holds.
struct COMs_info {
  int com;
  long baud;
  int parity;
  int data_bits;
  int stop_bits;
  int id;
  int hw;      // hardware code, 0 when the second line is missing
  int fw;      // firmware version, 0 when the second line is missing
  int has_hw;  // whether the second line was read
  char reason[256];  // why the file was refused (-1 or -2), empty on success
};

// Port numbers and Modbus device IDs a link may name. ID 0 is the broadcast address: every
// instrument on an RS-485 line would carry out each write, so it never names the instrument.
#define COM_PORT_FIRST 1
#define COM_PORT_LAST 256
#define DEVICE_ID_FIRST 1
#define DEVICE_ID_LAST 247

// Reads a link settings file. Returns 1 when the first six fields were read as numbers (the
// second line is optional), -1 when the file cannot be opened (or is not a regular file), -2 when
// a field of the first six is missing, not a whole number, beyond the integer range, or the port
// or device ID lies outside its range; info->reason says which. The caller checks baud rate and
// frame format against the tables.
int Read_COMs_file(const char* fileName, COMs_info* info);

// Writes "<model>_COMs.dat" and "<model>_COMs_backup.txt" for the given link. A file that
// cannot be created is skipped. Returns 1 when the link settings file was written, else 0.
int Write_COMs_files(const char* model, int com, int baudIndex, int frameIndex, int id, int hw, int fw);
