#pragma once
// The registry tool, with the habits of `reg`:
//   vantro-reg query  KEY [/v NAME | /ve] [/s]
//   vantro-reg add    KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/f]
//   vantro-reg delete KEY [/v NAME | /ve | /va] [/f]
// Keys are written as HKCU\Software\Vantro (also HKLM, HKCR and the long root names).
#include <iosfwd>
#include <string>
#include <vector>

namespace vantro::regtool {

// Runs one command; `in` answers the overwrite and delete questions that /f skips.
// Returns the exit code: 0 success, 1 failure or bad arguments.
int Run(const std::vector<std::wstring>& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace vantro::regtool
