// The folders a print job is written through, checked when the job fails:
// a folder the job cannot write names the cause the driver's and spooler's
// failures leave unsaid.
#pragma once

#include <string>

namespace pkhost {

// "the spool folder C:\...\PRINTERS\ cannot be written (read-only)" for the
// first of the spool folder, the temporary folder and the driver's folder in
// it that exists and this process cannot write; empty when all can be.
std::string UnwritableJobFolder();

}  // namespace pkhost
