// The faults a test switches on for one path: an error status, an empty or truncated body, a
// slow answer.
#pragma once

#include <httplib.h>

#include <string>

namespace devserver {

struct Fault {
    int status = 0;       // answer with this status (and a short error page) instead
    bool empty = false;   // answer 200 with an empty body
    bool truncate = false; // announce the whole file but send only its first half, then close
    int delayMs = 0;      // wait this long before answering
    bool Any() const { return status != 0 || empty || truncate || delayMs > 0; }
};

// "status:500", "empty", "truncate", "delay:2000", joined with ","; "" or "none" is no fault.
// False for anything else.
bool ParseFault(const std::string& text, Fault& fault);

void SetFault(const std::string& path, const Fault& fault);
Fault FaultFor(const std::string& path);

} // namespace devserver
