// The link settings file follows the link: rewritten when the configurator moved the instrument to a new ID, baud rate or frame.
#include "link_file.h"

#include "globals.h"
#include "identification.h"
#include "link_settings.h"
#include "rs232.h"

int Link_file_follow(void) {
  // The write of a link register counts as done without an answer; only an answer under the new
  // link shows the instrument really is there, and a file naming a link it does not speak
  // would send the next start to the scanner.
  if (Read_KT9M_HW_FW() == 0) return 0;
  return Link_file_write_current();
}

int Link_file_write_current(void) {
  rs232::ComSettings line;
  if (!rs232::LastComSettings(gvCOM, &line)) return 0;
  const int baud = Index_of_baud(line.baudRate);
  const int frame = Index_of_frame(line.parity, line.dataBits, line.stopBits);
  if (baud < 0 || frame < 0) return 0;
  return Write_COMs_files("KT9M", gvCOM, baud, frame, gvID, gvHW, gvFW);
}
