// The strip reading chain of TIFF pages: a page node that walks the page's tile
// specs and reads each strip through a node of its own, made when the strip's
// first row is asked for and ended after its last. RstReadTiles keeps the specs
// and the current strip node; RstReadTilesAndAlignX switches strips, puts a
// bit-reversing layer over the input for FillOrder 2 and joins the tiles of a
// band; RstReadRawTiles reads uncompressed strips. Every strip node reads
// through a window of its strip's bytes, so a corrupt strip never runs into
// the bytes of another.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "raster/core/storage/bit_reverse.h"
#include "raster/core/storage/input_storage.h"
#include "raster/core/storage/nested_input_storage.h"
#include "raster/core/base/rst_counted_ptr.h"
#include "raster/core/rst_header.h"
#include "raster/core/rst_owner.h"
#include "raster/core/rst_read.h"
#include "raster/core/base/rst_where.h"
#include "raster/formats/tiff/rst_tile_spec.h"

class RstReadTiles : public RstRead {
 public:
  RstReadTiles(InputStorage* input, const RstHeader& header, const RstCountedPtr<RstTileSpecArray>& specs);
  ~RstReadTiles() override;

  // A copy of the page header.
  void header(RstHeader& h) override { h = header_; }
  // The current strip node's line, or 0 when there is none.
  int read(uint8_t* line) override;

  // The next spec that has rows (strips left without rows by the tag reader's
  // repairs are passed over), made the current one; none after the last.
  const RstTileSpec* next_tile_spec();
  // The page header with the current spec's width and rows.
  RstHeader tile_header() const;
  // The node of the next strip, or none at the end of the page or on failure.
  virtual RstRead* next_link() = 0;
  // The current band node, made when there is none.
  virtual RstRead* current_link() = 0;

 protected:
  uint32_t specs_used_ = 0;
  // Specs made current so far, to tell a strip that failed from the end.
  uint64_t specs_taken_ = 0;
  RstCountedPtr<RstTileSpecArray> specs_;
  RstOwner<RstRead> link_;
  InputStorage* input_;
  RstTileSpec spec_;
  RstHeader header_;
};

class RstReadTilesAndAlignX : public RstReadTiles {
 public:
  static constexpr RstName kReport{"RstReadTilesAndAlignX"};

  RstReadTilesAndAlignX(InputStorage* input, const RstHeader& header, const RstCountedPtr<RstTileSpecArray>& specs,
                        bool reverse_bits);
  ~RstReadTilesAndAlignX() override;

  // With the reverse flag, every later read of the input goes through a
  // bit-reversing layer owned by this node.
  bool initiate() override;
  // One row of the current band; at a band's end the next band is made. A
  // band whose decoder gives up before its last row loses only its own
  // rows: each is reported (3, end of input) and delivered as paper, and
  // the next band is read. When a band that lost rows is followed by one
  // that could be made, rows_read_again is reported as it starts.
  int read(uint8_t* line) override;
  int skip(int n) override;
  // Back to the first band; the old band node ends at the next read.
  void reset() override;
  RstRead* current_link() override;

  // The node of the next band: strips joined left to right until they cover
  // the page width; none when the specs run out or a strip fails.
  RstRead* next_aligned_link();

 protected:
  // The input every strip node reads from (the bit-reversing layer when set).
  InputStorage* input() const { return reverser_ ? reverser_.get() : input_; }
  // A window over the bytes of the current spec's strip, kept until the band
  // ends: from its offset for its byte count (computed in 64 bits and clipped
  // to the input's end), or to the end of the input when the count is 0. An
  // offset at or past the end reports -11 with where; none.
  InputStorage* strip_window(const char* where);
  // Ends the band node, then drops the windows it read from.
  void end_link();

  // Ends the band node and makes the next; a band whose node cannot be made
  // for any reason but memory is lost (its rows paper), not the page's end.
  void start_band();
  static bool strip_bytes_refused();
  // Whether the band's decoder stopped for want of memory, not on damage.
  bool out_of_memory() const;
  // Delivers a lost row of the current band as paper (an empty run line for
  // run lines) and reports it; the row's size.
  int lost_row(uint8_t* line);
  // At a band's last row: notes whether the band lost rows.
  void band_done();

  uint32_t rows_left_ = 0;
  // The band's decoder gave up: its remaining rows are lost.
  bool band_lost_ = false;
  // The thread's lost-row reports when the band began; whether the band
  // that ended lost rows.
  uint64_t lost_at_band_ = 0;
  bool band_had_loss_ = false;
  // A band that could not be made ends the page until a reset: the bands
  // after it would be delivered in its place.
  bool failed_ = false;
  bool reverse_bits_;
  std::unique_ptr<BitReverseInput<>> reverser_;
  std::vector<std::unique_ptr<SharedParentWindow>> windows_;
};

class RstReadRawTiles : public RstReadTilesAndAlignX {
 public:
  static constexpr RstName kReport{"RstReadRawTiles"};

  // No storage, no spec, or a header that is not raw lines: -2
  // "RstReadRawTiles::create()", none.
  static RstReadRawTiles* create(InputStorage* input, const RstHeader& header,
                                 const RstCountedPtr<RstTileSpecArray>& specs, bool reverse_bits);

  using RstReadTilesAndAlignX::RstReadTilesAndAlignX;
  // Raw lines of the next strip; an offset outside the input: -11
  // "RstReadRawTiles::next_link()".
  RstRead* next_link() override;
};

// Bytes of one raw line of a header, in 64 bits.
uint64_t rst_raw_line_bytes(const RstHeader& h);
