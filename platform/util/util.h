// Process launch, delays, working folder, date and time.
#pragma once

#include <string>
#include <vector>

// printf into a string of whatever length the text takes.
std::string FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The local time now in strftime's format ("" when the time cannot be had).
std::string LocalTimeText(const char* format);

// Blocks the calling thread for the given number of seconds (no busy waiting).
void Delay(double seconds);

// Starts a program by its file name (no shell), detached so the starter may end. A name without
// a slash is looked up in the working folder. Returns 0, or a negative status when it cannot be
// started (missing -1, not executable -2, refused by the system -3).
int LaunchExecutable(const char* fileName);
// The same with arguments, each passed as one argument (no shell, no splitting).
int LaunchExecutableArgs(const std::string& program, const std::vector<std::string>& args);

inline constexpr int kUtilPathBufferSize = 4096;

int SetDir(const char* path);          // 0 or negative
int GetDir(char* path);                // buffer of at least 4096 bytes; 0 or negative
int MakeDir(const char* path);         // 0 or negative (an existing folder is a failure)
// The folder of the running executable with symbolic links resolved (so a program started
// through a link in a user's working folder names its installation folder); 0 or negative.
int GetProgramDir(char* path);         // buffer of at least 4096 bytes

int GetSystemDate(int* month, int* day, int* year);
int GetSystemTime(int* hours, int* minutes, int* seconds);

// Opens a folder in the desktop's file browser (xdg-open, the folder as one argument, no shell).
// 0 when started, negative when the folder does not exist, xdg-open is missing or it fails at
// once (no desktop to open the folder with); the reason says which.
int OpenFolderInBrowser(const std::string& folder);
// The same for a file, shown by the desktop's viewer for its type (a PDF reader).
int OpenFileInViewer(const std::string& file);

// The user's own settings folder of the programs, "$XDG_CONFIG_HOME/kt9m" (else
// "$HOME/.config/kt9m"), made readable by the user alone when missing. 0 with *path, negative
// with the reason when there is no home or the folder cannot be made.
int GetUserConfigDir(std::string* path);

const char* GetUtilLastErrorText();

// Lets a write past the file-size limit fail with EFBIG (shown with its reason) instead of the
// SIGXFSZ signal ending the program; called first thing in each program's main.
void IgnoreFileSizeSignal(void);
