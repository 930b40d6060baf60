// Shared by the fuzz targets: a private working folder and writing the input as a file there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kt9m_fuzz {

// Moves the process into a fresh folder of its own (on a RAM disk where there is one), once:
// the code under test reads fixed names in the working folder. Corpus paths must be absolute.
void EnterWorkFolder();
// Writes the fuzz input as the file `name` in the working folder, replacing it.
void WriteInput(const char* name, const uint8_t* data, size_t size);
// Aborts with the message: an invariant the code under test must keep was broken.
[[noreturn]] void Broken(const std::string& what);

}  // namespace kt9m_fuzz
