// The hand-over to the configurator: identification, the link settings file, starting KT9M.
#pragma once

#define MCODE_INFO_FILE "R_KT9M_Mcode_info.txt"
#define KT9M_MODEL "KT9M"

// Reads 0x1F00 of device gvID on gvCOM. 1 a KT9M (gvHW, gvFW set, the record file rewritten),
// -1 another hardware code (gvHW set, nothing written), 0 no valid answer.
int Read_Product_HW_FW(void);

// Writes "<model>_COMs.dat" and its backup for gvCOM, the rings, gvID, gvHW and gvFW. Returns 1
// when the link settings file was written, else 0.
int Log_COMs_inform(const char* model);

// After a successful identification: closes the port, writes the link settings file and starts
// the configurator; ends the scanner when it started.
void Hand_over(void);

// START (F5): the identification with the settings shown, or, for a designer on the "Auto" page,
// the search.
int Into_form_F(int panel, int control, int event, void* callbackData, int eventData1, int eventData2);
