// The record folders beside the program's bin folder, reached by path.
#pragma once

#include <cstddef>

#define PV_RECORD_FOLDER "../Record"
#define ADC_RECORD_FOLDER "../ADC Record"

// Makes sure the folder (relative to the working folder) exists and puts its full path into
// fullPath. Returns 1, or 0 when it cannot be created or resolved. Never changes the working
// folder, so no failure can leave the program running elsewhere.
int Record_folder_path(const char* relative, char* fullPath, size_t size);
