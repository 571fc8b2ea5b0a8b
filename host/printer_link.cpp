// Printers and jobs through the platform's spooler.
#include "host/printer_link.h"

#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include "host/devmode_edit.h"
#include "host/text_utf.h"
#include "platform/spooler/spooler_admin.h"
#include "platform/spooler/winspool.h"
#include "platform/win/error_text.h"

namespace pkhost {

namespace {

// A Get call's block: asks for the size, then fills it.
template <typename F>
bool Query(std::vector<uint64_t>& block, F call) {
  DWORD needed = 0;
  // Success with no buffer means there was nothing to return. The block then stays as it was, so
  // callers test for an empty block as well as the result.
  if (call(nullptr, 0, &needed)) return true;
  // Any error other than a short buffer ends the query, and so does a size of zero or one above 64
  // MB, before memory is taken for it.
  if (GetLastError() != ERROR_INSUFFICIENT_BUFFER || needed == 0 || needed > (64u << 20)) return false;
  // The 8-byte elements keep the structures at the block's start aligned. The size is rounded up:
  // 100 bytes needed give 13 elements, or 104 bytes.
  block.assign((needed + 7) / 8, 0);
  // There is no second try: if the data grew between the two calls, this call fails and so does
  // the query.
  return call(reinterpret_cast<LPBYTE>(block.data()), needed, &needed) != FALSE;
}

std::u16string Text(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

}  // namespace

std::u16string DefaultPrinterName() {
  std::vector<uint64_t> block;
  DWORD count = 0;
  bool ok = Query(block, [&](LPBYTE buf, DWORD size, LPDWORD needed) {
    return EnumPrintersW(PRINTER_ENUM_DEFAULT, nullptr, 4, buf, size, needed, &count);
  });
  if (ok && count > 0 && !block.empty()) {
    auto* info = reinterpret_cast<PRINTER_INFO_4W*>(block.data());
    if (info->pPrinterName && *info->pPrinterName) return info->pPrinterName;
  }
  return std::u16string();
}

bool OpenPrinterForHost(const std::u16string& name, OpenedPrinter* out, std::string* error) {
  out->name = name.empty() ? DefaultPrinterName() : name;
  if (out->name.empty()) {
    *error = "there is no default printer: name one with -p, or add one with spoolctl add-printer";
    return false;
  }
  PRINTER_DEFAULTSW defaults{u"RAW", nullptr, PRINTER_ACCESS_USE};
  if (!OpenPrinterW(out->name.c_str(), &out->handle, &defaults)) {
    *error = "printer \"" + Utf16ToUtf8(out->name) + "\" is not set up: " + PkErrorText(GetLastError());
    out->handle = nullptr;
    return false;
  }
  std::vector<uint64_t> driver;
  if (!Query(driver, [&](LPBYTE buf, DWORD size,
                         LPDWORD needed) { return GetPrinterDriverW(out->handle, nullptr, 2, buf, size, needed); }) ||
      driver.empty()) {
    *error = "the driver of printer \"" + Utf16ToUtf8(out->name) + "\" is not set up: " + PkErrorText(GetLastError());
    // The message is built before this close, which could change the last error. Closing also
    // nulls the handle, so a failed open leaves the caller nothing to close.
    ClosePrinterForHost(out);
    return false;
  }
  auto* info = reinterpret_cast<DRIVER_INFO_2W*>(driver.data());
  // The driver record's strings are copied out because the block that holds the record is freed on
  // return.
  out->driverPath = Text(info->pDriverPath);
  out->interfacePath = Text(info->pConfigFile);
  std::vector<uint64_t> printer;
  // A failure here is not an error: devMode stays empty and the defaults below fill it.
  if (Query(printer,
            [&](LPBYTE buf, DWORD size, LPDWORD needed) { return GetPrinterW(out->handle, 2, buf, size, needed); }) &&
      !printer.empty()) {
    auto* p2 = reinterpret_cast<PRINTER_INFO_2W*>(printer.data());
    const DEVMODEW* dm = p2->pDevMode;
    // The public part and the driver's private part are copied as one run: a dmSize of 220 with
    // 1000 extra bytes gives 1220.
    size_t size = dm ? size_t(dm->dmSize) + dm->dmDriverExtra : 0;
    if (dm && dm->dmSize >= 64 && size <= printer.size() * 8)
      out->devMode.assign(reinterpret_cast<const uint8_t*>(dm), reinterpret_cast<const uint8_t*>(dm) + size);
  }
  // A printer without a stored DEVMODE of the driver's size gets the
  // driver's default for its model, as DocumentProperties gives an
  // application through the interface library; else the bare one.
  if (out->devMode.size() < kDriverDevModeSize) out->devMode = DriverDefaultDevMode(out->handle);
  if (out->devMode.size() < kDriverDevModeSize) out->devMode = BareDevMode();
  return true;
}

void ClosePrinterForHost(OpenedPrinter* printer) {
  if (printer->handle) ClosePrinter(printer->handle);
  printer->handle = nullptr;
}

DWORD SpoolerJob::StartDoc(const std::u16string& name) {
  DOC_INFO_1W info{name.c_str(), nullptr, u"RAW"};
  jobId_ = StartDocPrinterW(printer_, 1, reinterpret_cast<const BYTE*>(&info));
  // Job id 0 means the start failed, and open_ then keeps the page and end calls from reaching the
  // spooler.
  open_ = jobId_ != 0;
  return jobId_;
}

bool SpoolerJob::EndDoc() {
  if (!open_) return false;
  // Cleared before the call, so a failed end is not tried again. After AbortDoc the test above
  // returns false and EndDocPrinter is never called.
  open_ = false;
  return EndDocPrinter(printer_) != FALSE;
}

void SpoolerJob::StartPage() {
  if (open_) StartPagePrinter(printer_);
}

void SpoolerJob::EndPage() {
  if (open_) EndPagePrinter(printer_);
}

DWORD LastJobId() { return pk::spooler::LastJobId(); }

bool IsRunJob(const pk::spooler::JobRecord& job, DWORD afterId) {
  return job.id > afterId && job.state == pk::spooler::JobState::Complete &&
         job.process == static_cast<DWORD>(getpid());
}

bool WriteJobBytes(DWORD afterId, std::ostream& out, std::string* error, int* writeErrno) {
  // Copied in chunks so memory stays flat however long the job is.
  std::vector<char> chunk(1 << 16);
  for (const auto& job : pk::spooler::ListJobsAfter(afterId)) {
    if (!IsRunJob(job, afterId)) continue;
    std::ifstream f(pk::spooler::JobHostPath(job.id), std::ios::binary);
    if (!f) {
      *error = "cannot read job " + std::to_string(job.id);
      return false;
    }
    // The last read is usually short and sets the fail state, yet gcount still holds its bytes. A
    // job of 150000 bytes comes as 65536, 65536 and 18928.
    while (f) {
      f.read(chunk.data(), std::streamsize(chunk.size()));
      std::streamsize n = f.gcount();
      // After `out` fails, the jobs are still read to their end, so a read error is still
      // reported. The function can return true with `out` failed, so callers must check the stream
      // too.
      if (n > 0 && out) {
        // A successful call need not reset errno, so it is cleared to keep an older error from
        // being taken for this write's.
        errno = 0;
        out.write(chunk.data(), n);
        if (!out && writeErrno) *writeErrno = errno;
      }
    }
    // Reaching the end also stops the loop; only bad() tells a real read error from it.
    if (f.bad()) {
      *error = "cannot read job " + std::to_string(job.id);
      return false;
    }
  }
  return true;
}

bool CollectJobBytes(DWORD afterId, std::string* bytes, std::string* error) {
  std::ostringstream ss;
  // Cleared first, so a failure leaves the caller an empty string and not part of the jobs.
  bytes->clear();
  if (!WriteJobBytes(afterId, ss, error)) return false;
  *bytes = std::move(ss).str();
  return true;
}

}  // namespace pkhost
