// The front every reader puts before its pages: the private header a storage
// is probed for, with one meaning of that header's status for all readers (a
// file of another format is no error and is not reported), and the create()
// step that probes a header itself when the caller hands none in.
#pragma once

#include <cstdint>
#include <memory>

#include "raster/core/storage/input_storage.h"
#include "raster/core/base/rst_alloc.h"
#include "raster/core/read/rst_is_valid_storage.h"
#include "raster/core/rst_private_header.h"
#include "raster/core/base/rst_status_context.h"
#include "raster/core/base/rst_where.h"

// The header when its status is good or a warning (reported with `where`);
// otherwise the header is released, the failure reported unless it is -12,
// and null returned.
template <class H>
H* rst_probe_result(H* header, int32_t status, const char* where) {
  if (status == RstCode::good) return header;
  if (status > RstCode::good) {
    rst_report(status, where);
    return header;
  }
  rst_release(header);
  if (status != RstCode::not_this_format) rst_report(status, where);
  return nullptr;
}

// A reader derives from RstReaderFront<Reader, Header> and so offers
// private_header(storage, ...). The reader gives its report name kReport and
// may hide these defaults with its own, the front being its friend:
//   kFrontWhere               the where-text of a storage refused,
//                             "Reader::private_header()";
//   front_read(storage, ...)  the settled header read from a usable storage
//                             (a Header made of the storage alone);
//   front_usable(storage)     whether the storage can be probed: present, open;
//   front_enabled(...)        false gives null silently, before the storage
//                             is looked at.
template <class Reader, class Header>
class RstReaderFront {
 public:
  template <class... Args>
  static Header* private_header(InputStorage* storage, Args... args) {
    if (!Reader::front_enabled(args...)) return nullptr;
    if (!Reader::front_usable(storage)) {
      rst_report(RstCode::bad_argument, Reader::kFrontWhere);
      return nullptr;
    }
    return Reader::front_read(storage, args...);
  }

 protected:
  static constexpr const char* kFrontWhere = rst_where<Reader::kReport, "private_header()">;

  struct Release {
    void operator()(RstPrivateHeader* header) const { rst_release(header); }
  };

  template <class... Args>
  static bool front_enabled(Args...) {
    return true;
  }
  static bool front_usable(InputStorage* storage) { return rst_is_valid_storage(storage); }
  static Header* front_read(InputStorage* storage) { return front_new(Reader::kFrontWhere, storage); }

  // The header made of the storage and `args`, settled by its status; none
  // made: -1 with `where`.
  template <class Made = Header, class... Args>
  static Made* front_new(const char* where, InputStorage* storage, Args... args) {
    Made* header = rst_new<Made>(storage, args...);
    if (!header) {
      rst_report(RstCode::no_memory, where);
      return nullptr;
    }
    return rst_probe_result(header, header->status, where);
  }

  // `make(header)` with the caller's header, or with one probed here and
  // released afterwards; no header found: -12 with `where`.
  template <class Given, class Make>
  static auto with_header(InputStorage* storage, Given* header, const char* where, Make make)
      -> decltype(make(header)) {
    if (header) return make(header);
    std::unique_ptr<Header, Release> own(Reader::private_header(storage));
    if (!own) {
      rst_report(RstCode::not_this_format, where);
      return nullptr;
    }
    return make(own.get());
  }
};
