// Writing every writable parameter from the pages, with the write-all report.
#pragma once

#define WRITE_ALL_REPORT "W_all_paras .txt"

// 1 when all 62 writes succeeded, 0 at the first failed write.
int Write_all_Paras(void);
