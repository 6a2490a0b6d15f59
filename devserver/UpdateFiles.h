#pragma once

#include "devserver/DevServer.h"

namespace devserver {

// The files of the root folder at the root path; registered last by main.
void RegisterUpdateFiles(httplib::Server& server, const Options& options);

} // namespace devserver
