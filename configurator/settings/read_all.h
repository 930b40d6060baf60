// Reading every parameter into the pages, with the read-all report.
#pragma once

#define READ_ALL_REPORT "R_all_paras.txt"

// 1 when every block was read and placed (and the report written when it could be), 0 at the
// first failed read. The fields of the blocks a failed read did not reach are dimmed as unread
// until a read (or a loaded file) fills them.
int Read_all_Paras(void);
// After a failed Read_all_Paras: the first register and count of the block that failed.
void Read_all_failed_block(int* start, int* count);
// Undims every field marked unread, the linear points as their channel's input type asks.
void Read_all_unread_clear(void);

// Reads every setting write all sends into values (write-all order, as each register means it)
// with the requests read all makes, touching neither the pages nor the report. 1 on success; 0
// at the first failed read, with its first register and count in *failedStart and *failedCount.
int Read_all_values(int values[62], int* failedStart, int* failedCount);
// The lowest firmware version that has the register (read all skips it below), 0 for every version.
int Read_all_min_firmware(int address);
