// The spooler side of the host: opening the printer (the default one when no
// name is given), reading its driver's two libraries and default DEVMODE, the
// raw job on the printer handle, and the bytes of the jobs a run made.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "host/print_session.h"
#include "platform/spooler/spooler_admin.h"

namespace pkhost {

struct OpenedPrinter {
  HANDLE handle = nullptr;
  std::u16string name;
  std::u16string driverPath;     // pDriverPath of the driver record
  std::u16string interfacePath;  // pConfigFile
  std::vector<uint8_t> devMode;  // the printer's default DEVMODE
};

// The default printer's name (empty when there is none).
std::u16string DefaultPrinterName();

// Opens the printer and reads its driver record (level 2) and default
// DEVMODE. False with the reason when the printer or its driver is not set up.
bool OpenPrinterForHost(const std::u16string& name, OpenedPrinter* out, std::string* error);
void ClosePrinterForHost(OpenedPrinter* printer);

// The document's RAW job on the printer handle. An aborted job is not ended:
// closing the handle leaves it incomplete, so it is never printed.
class SpoolerJob : public JobPort {
 public:
  explicit SpoolerJob(HANDLE printer) : printer_(printer) {}
  DWORD StartDoc(const std::u16string& name) override;
  bool EndDoc() override;
  void AbortDoc() override { open_ = false; }
  void StartPage() override;
  void EndPage() override;
  DWORD jobId() const { return jobId_; }

 private:
  HANDLE printer_;
  DWORD jobId_ = 0;
  bool open_ = false;
};

// The highest job id so far (0 when there is none).
DWORD LastJobId();
// Whether a job is one of this run's: complete, after `afterId`, and started
// by this process (the document's job, or one the driver opened meanwhile),
// not by another program printing at the same time.
bool IsRunJob(const pk::spooler::JobRecord& job, DWORD afterId);
// The bytes of every job of the run after `afterId`, in start order.
bool CollectJobBytes(DWORD afterId, std::string* bytes, std::string* error);
// The same bytes written to `out` as they are read; false (with `error`) when
// a job cannot be read. Once `out` fails it is written no more and
// `writeErrno` (when given) gets the failed write's errno.
bool WriteJobBytes(DWORD afterId, std::ostream& out, std::string* error, int* writeErrno = nullptr);

}  // namespace pkhost
