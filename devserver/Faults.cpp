/*
 * Turns the text form of a fault into a Fault and keeps the fault in force for a path in one map
 * behind a mutex. Callers parse first and then store the result; lookups match the exact path and
 * hand out a copy, so the lock is not held while a fault is carried out.
 */
#include "devserver/Faults.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <sstream>

namespace devserver {

namespace {

std::mutex g_faultsLock;
std::map<std::string, Fault> g_faults;

bool ParseNumber(const std::string& text, int& value)
{
    // Nine digits at most fit a 32-bit int, so atoi cannot overflow; "-1" fails the digit check.
    if (text.empty() || text.size() > 9)
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    value = std::atoi(text.c_str());
    return true;
}

} // namespace

bool ParseFault(const std::string& text, Fault& fault)
{
    fault = Fault();
    if (text.empty() || text == "none")
        return true;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, ',')) {
        std::string name = part.substr(0, part.find(':'));
        std::string value = part.find(':') == std::string::npos ? std::string() : part.substr(part.find(':') + 1);
        if (name == "status") {
            if (!ParseNumber(value, fault.status) || fault.status < 100 || fault.status > 599)
                return false;
        } else if (name == "delay") {
            if (!ParseNumber(value, fault.delayMs))
                return false;
        } else if (name == "empty" && value.empty()) {
            fault.empty = true;
        } else if (name == "truncate" && value.empty()) {
            fault.truncate = true;
        } else {
            return false;
        }
    }
    return true;
}

void SetFault(const std::string& path, const Fault& fault)
{
    std::lock_guard<std::mutex> lock(g_faultsLock);
    // A fault without effect, such as "delay:0", removes the entry, so the map holds only paths
    // with a real fault.
    if (fault.Any())
        g_faults[path] = fault;
    else
        g_faults.erase(path);
}

Fault FaultFor(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_faultsLock);
    auto it = g_faults.find(path);
    return it == g_faults.end() ? Fault() : it->second;
}

} // namespace devserver
