// PDF pages as MRC canvases: the object image rewritten at the density of the
// page's reference object, its failures with their statuses, the PDF mutex,
// and real files made by img2pdf and tiff2pdf whose records must point at the
// bytes pdfimages extracts and whose composed pages must equal what mutool
// draws.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "pdf_canvas_support.h"
#include "pdf_encoders.h"
#include "pdf_page_support.h"
#include "raster/core/storage/byte_array_storage.h"
#include "support/peer_tool.h"
#include "tests/support/made_once.h"
#include "tests/support/simple_command.h"

using namespace pdf_test;

namespace {

// The tests compare whole reports, status and where-text together, so these strings must match the
// converter's texts character for character. The text also tells failures with the same status
// apart: -50 comes both from kModImt and from kUnsupported.
const char kInitiate[] = "RstReadPDFToMRCCanvasImpl::initiate()";
// The page's objects failed: the where-text says what the reader met.
const char kDamagedContent[] = "RstReadPDFToMRCCanvasImpl::initiate() - damaged page content";
const char kUnsupported[] = "RstReadPDFToMRCCanvasImpl::initiate() - unsupported image coding or page content";
const char kModImt[] = "RstReadPDFToMRCCanvasImpl::mod_imt()";

// Each test ends with a check of process-wide state: open PDF files, pooled blocks and the mutex.
// A test must therefore let its pages and nodes go out of scope before its body returns, or
// TearDown counts them as leaks.
class PdfCanvasTest : public MrcTest {
 protected:
  void TearDown() override {
    // No document stays open and the PDF mutex is free for another thread.
    EXPECT_EQ(pdf_file_size(), 0);
    EXPECT_EQ(pdf_pool_free_blocks(), 0);
    // Shared with the thread, which is detached and may still be waiting when TearDown returns. A
    // flag on this stack would then be written after its life had ended.
    auto taken = std::make_shared<std::atomic<bool>>(false);
    // The lock is tried from another thread because that is the case that matters: the thread that
    // leaked the mutex could block on itself here, or get through if the lock allows re-entry.
    // Detaching instead of joining turns a mutex that is still held into a failed check and not a
    // hang.
    std::thread([taken] {
      rst_pdf_mutex().lock();
      *taken = true;
      rst_pdf_mutex().unlock();
    }).detach();
    // Waits at most 500 * 10 ms, about 5 seconds, and stops as soon as the thread has had the
    // lock.
    for (int i = 0; i < 500 && !*taken; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(*taken) << "the PDF mutex is still held";
    MrcTest::TearDown();
  }
  // The file written below the test's folder.
  std::string save(const std::string& name, const std::string& bytes) {
    std::string path = temp_path(name);
    // EXPECT and not ASSERT, since a fatal assertion returns without a value and cannot stand in a
    // function that returns a string.
    EXPECT_TRUE(save_bytes(path, bytes));
    return path;
  }
  // With no error recorded this gives status 1 and an empty text, which equals none of the reports
  // expected in this file, so a missing error fails the comparison. Status 0 would not do as the
  // filler: some real reports carry it.
  RstReport last_error() const { return status.errors().empty() ? RstReport{1, ""} : status.errors().back(); }
};

std::string gray_bytes(int w, int h, int seed) {
  std::string s(size_t(w) * size_t(h), '\0');
  for (size_t i = 0; i < s.size(); ++i) s[i] = char((i * 7 + size_t(seed) * 31 + i / size_t(w) * 3) & 0xFF);
  return s;
}

// Dictionary entries with no /Filter, so the stream that goes with them must hold exactly w * h
// bytes. The leading space lets the text be appended straight after other entries.
std::string gray8(int w, int h) {
  return " /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
         " /BitsPerComponent 8 /ColorSpace /DeviceGray";
}

// A page of the given size whose resources name images /I0, /I1, ... and
// whose content is given.
std::string images_page(const std::string& media, const std::vector<std::pair<std::string, std::string>>& images,
                        const std::string& content, const std::string& page_entries = "") {
  PageBuilder b;
  std::string xobjects;
  // Images are added before the page because the resource dictionary needs their object
  // references. The index in the list becomes the name, so images[2] is /I2. An image that the
  // content does not draw is still listed as a resource.
  for (size_t i = 0; i < images.size(); ++i)
    xobjects += " /I" + std::to_string(i) + " " + ref(b.image(images[i].first, images[i].second));
  int c = b.content(content);
  b.page("/MediaBox " + media + " /Resources << /XObject <<" + xobjects + " >> >> /Contents " + ref(c) + " " +
         page_entries);
  return b.finish();
}

// The G4 strip of a PBM made by pnmtotiff; empty when the tools fail.
std::string g4_of_pbm(const std::string& pbm_path, const std::string& options) {
  // The TIFF is only a wrapper: the strip is read as stored, still G4-coded, so it can serve
  // directly as the data of a CCITTFaxDecode stream.
  std::string tif = pbm_path + ".tif";
  std::string out;
  if (pk::test::System(("pnmtotiff -g4 " + options + " '" + pbm_path + "' > '" + tif + "' 2>/dev/null").c_str()) != 0)
    return out;
  if (TIFF* t = TIFFOpen(tif.c_str(), "r")) {
    // Each strip of a G4 TIFF is coded on its own, so several strips could not be joined into one
    // stream. A file with more than one gives the empty string, which the caller must check for.
    if (TIFFNumberOfStrips(t) == 1) {
      out.resize(size_t(TIFFRawStripSize(t, 0)));
      // A short or failed read clears the buffer, so that a partly filled strip is not taken for
      // image data.
      if (TIFFReadRawStrip(t, 0, out.data(), tmsize_t(out.size())) != tmsize_t(out.size())) out.clear();
    }
    TIFFClose(t);
  }
  std::remove(tif.c_str());
  return out;
}

}  // namespace

TEST_F(PdfCanvasTest, AScanOverTheWholePageKeepsItsPixels) {
  // 300 x 150 pixels over 72 x 36 points: 300 dpi.
  std::string data = gray_bytes(300, 150, 1);
  std::string path =
      save("scan.pdf", images_page("[0 0 72 36]", {{gray8(300, 150), data}}, "q 72 0 0 36 0 0 cm /I0 Do Q"));
  ConvertedPage page;
  ASSERT_TRUE(page.open(path, 1));
  EXPECT_EQ(page.header.page_width, 300u);
  EXPECT_EQ(page.header.page_height, 150u);
  EXPECT_EQ(page.header.x_resolution, 300u);
  EXPECT_EQ(page.header.y_resolution, 300u);
  ASSERT_EQ(page.records.size(), 1u);
  // At (0, 0): the origin is the image's bottom left corner, y growing down.
  EXPECT_EQ(page.records[0].x_origin, 0);
  // The page is 36 points high, 0.5 inch, which at 300 dpi is 150 lines. The bottom edge of the
  // page is therefore y = 150 on the canvas.
  EXPECT_EQ(page.records[0].y_origin, 150);
  EXPECT_EQ(page.records[0].bytes_per_line, 300u);
  // The count in the end record is one above the number of records before it: one image, count 2.
  EXPECT_EQ(page.end.count, 2u);
  EXPECT_EQ(page.node->page_rotation(), 0);
  EXPECT_EQ(page.node->box_left(), 0);
  Page p = page.compose_page();
  ASSERT_EQ(p.lines.size(), 150u);
  // Page and image have the same density and the scale is 1.0, so no sample may change. Line y
  // must equal the 300 source bytes from y * 300 on.
  for (int y = 0; y < 150; ++y)
    ASSERT_EQ(std::string(p.lines[size_t(y)].begin(), p.lines[size_t(y)].end()), data.substr(size_t(y) * 300, 300))
        << y;
  EXPECT_TRUE(status.errors().empty());
}

// Each image is drawn 36 points wide, half an inch: 150 pixels give 300 dpi, 75 pixels give 150
// dpi. The 1 x 0.5 inch page thus becomes 300 x 150 or 150 x 75 pixels. In the third row the mask
// sets the density although the denser image is drawn before it.
TEST_F(PdfCanvasTest, TheFirstMaskOrElseTheFirstImageSetsTheDensity) {
  struct Row {
    const char* name;
    std::string content;
    uint32_t width, height, resolution;
  };
  // One bit per sample: a line of 75 pixels takes (75 + 7) / 8 = 10 bytes, hence the 10 * 75 bytes
  // of data below.
  const std::string mask = " /ImageMask true /Width 75 /Height 75 /BitsPerComponent 1";
  const std::vector<Row> rows = {
      {"300 dpi first", "q 36 0 0 36 0 0 cm /I0 Do Q q 36 0 0 36 36 0 cm /I1 Do Q", 300, 150, 300},
      {"150 dpi first", "q 36 0 0 36 36 0 cm /I1 Do Q q 36 0 0 36 0 0 cm /I0 Do Q", 150, 75, 150},
      {"mask after the image", "q 36 0 0 36 0 0 cm /I0 Do Q q 36 0 0 36 36 0 cm /I2 Do Q", 150, 75, 150},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string path = save("densities.pdf", images_page("[0 0 72 36]",
                                                         {{gray8(150, 150), gray_bytes(150, 150, 2)},
                                                          {gray8(75, 75), gray_bytes(75, 75, 3)},
                                                          {mask, std::string(10 * 75, '\x0F')}},
                                                         r.content));
    ConvertedPage page;
    ASSERT_TRUE(page.open(path, 1));
    EXPECT_EQ(page.header.page_width, r.width);
    EXPECT_EQ(page.header.page_height, r.height);
    EXPECT_EQ(page.header.x_resolution, r.resolution);
    EXPECT_EQ(page.header.y_resolution, r.resolution);
    // The file holds three images, but only the two drawn by the content get a record.
    ASSERT_EQ(page.records.size(), 2u);
    // Each object spans its own share of the canvas.
    for (const RstIMSRecord& rec : page.records) EXPECT_NEAR(rec.a, r.width / 2.0, 0.01);
    Page p = page.compose_page();
    EXPECT_EQ(p.lines.size(), size_t(r.height));
  }
}

// Each row pairs a broken file with the exact report it must give, and then opens a good page in
// the same process, so a failure that left a document open or the mutex locked would show at once.
TEST_F(PdfCanvasTest, FailuresAndTheirStatuses) {
  struct Row {
    const char* name;
    std::string file;
    uint32_t page;
    RstReport error;
  };
  const std::string scan = gray8(30, 15);
  const std::string data = gray_bytes(30, 15, 4);
  // The trailing space lets rows append operators. The image is then drawn correctly first, and
  // only the appended part can cause the failure.
  const std::string full = "q 72 0 0 36 0 0 cm /I0 Do Q ";
  PageBuilder two;
  for (int i = 0; i < 2; ++i) two.page("/MediaBox [0 0 10 10] /Resources << >>");
  // Raw data whose length claims more bytes than the file holds.
  PageBuilder past;
  // 1000 x 1000 gray samples make 1000000 bytes, so the claimed length agrees with the dimensions,
  // and only the end of the file contradicts it.
  int big = past.w.add_stream(" /Type /XObject /Subtype /Image" + gray8(1000, 1000), "abc", "\n", " /Length 1000000");
  int c = past.content("q 72 0 0 36 0 0 cm /I0 Do Q");
  past.page("/MediaBox [0 0 72 36] /Resources << /XObject << /I0 " + ref(big) + " >> >> /Contents " + ref(c));
  // The rows change one thing at a time. "raw length" stores 451 bytes where 30 * 15 = 450 belong.
  // "skewed image" differs from the good matrix only in its third number. In "tiny dense image
  // first", 1000 pixels across one point are 72000 dpi, which would make the 612 point page 612000
  // pixels wide.
  const std::vector<Row> rows = {
      {"no image", images_page("[0 0 72 36]", {{scan, data}}, "q Q"), 1, {-105, kModImt}},
      {"page beyond the count", two.finish(), 3, {-206, kInitiate}},
      {"rotated image", images_page("[0 0 72 36]", {{scan, data}}, "q 0 36 -72 0 72 0 cm /I0 Do Q"), 1, {-3, kModImt}},
      {"skewed image", images_page("[0 0 72 36]", {{scan, data}}, "q 72 0 1 36 0 0 cm /I0 Do Q"), 1, {-3, kModImt}},
      {"raw length", images_page("[0 0 72 36]", {{scan, data + "x"}}, full), 1, {-50, kModImt}},
      {"raw data past the end", past.finish(), 1, {-50, kModImt}},
      {"tiny dense image first",
       images_page("[0 0 612 792]", {{gray8(1000, 1), gray_bytes(1000, 1, 5)}, {scan, data}},
                   "q 1 0 0 1 0 0 cm /I0 Do Q q 612 0 0 792 0 0 cm /I1 Do Q"),
       1,
       {-3, kModImt}},
      {"syntax inside a text object",
       images_page("[0 0 72 36]", {{scan, data}}, full + "BT ) ET"),
       1,
       {-13, kDamagedContent}},
      {"type inside a text object",
       images_page("[0 0 72 36]", {{scan, data}}, full + "BT 5 Tj ET"),
       1,
       {-102, kDamagedContent}},
      {"sc with five operands",
       images_page("[0 0 72 36]", {{scan, data}}, full + "1 2 3 4 5 sc"),
       1,
       {-13, kDamagedContent}},
      {"flate image",
       images_page("[0 0 72 36]", {{scan + " /Filter /FlateDecode", flate_encode(data)}}, full),
       1,
       {-50, kUnsupported}},
      {"jbig2 image",
       images_page("[0 0 72 36]", {{scan + " /Filter /JBIG2Decode", "jbig2"}}, full),
       1,
       {-50, kUnsupported}},
      {"path outside a text object",
       images_page("[0 0 72 36]", {{scan, data}}, full + "0 0 m 1 1 l S"),
       1,
       {-50, kUnsupported}},
      {"not a PDF", "%!PS-Adobe-3.0\n", 1, {-13, kInitiate}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Reports pile up in the recorder. Clearing it here keeps an error of the previous row from
    // passing as this one's.
    status.clear();
    std::string path = save("failure.pdf", r.file);
    ConvertedPage page;
    EXPECT_FALSE(page.open(path, r.page));
    EXPECT_EQ(last_error(), r.error);
    // The next page opens.
    std::string good = save("good.pdf", images_page("[0 0 72 36]", {{scan, data}}, full));
    ConvertedPage next;
    EXPECT_TRUE(next.open(good, 1));
  }
}

TEST_F(PdfCanvasTest, CreateArgumentsAndMakeOnce) {
  std::string path = save(
      "once.pdf", images_page("[0 0 72 36]", {{gray8(30, 15), gray_bytes(30, 15, 6)}}, "q 72 0 0 36 0 0 cm /I0 Do Q"));
  FileInputStorage file;
  ASSERT_TRUE(file.open(path));
  EXPECT_EQ(RstReadPDFToMRCCanvasImpl::create(nullptr, 1), nullptr);
  EXPECT_EQ(last_error(), (RstReport{-2, "RstReadPDFToMRCCanvasImpl::create()"}));
  // Pages count from 1, so page 0 is a bad argument, reported in create() just as a null storage
  // is. A page beyond the end is found later, in initiate().
  EXPECT_EQ(RstReadPDFToMRCCanvasImpl::create(&file, 0), nullptr);
  EXPECT_EQ(last_error(), (RstReport{-2, "RstReadPDFToMRCCanvasImpl::create()"}));
  // A storage that names no file: none, unreported.
  status.clear();
  // The bytes are those of a valid PDF, so it is the kind of storage, not its content, that leads
  // to the null result.
  std::string bytes = file_bytes(path);
  ByteArrayInputStorage memory(bytes.data(), int32_t(bytes.size()));
  EXPECT_EQ(RstReadPDFToMRCCanvasImpl::create(&memory, 1), nullptr);
  EXPECT_TRUE(status.errors().empty());

  RstOwner<RstReadPDFToMRCCanvasImpl> node(RstReadPDFToMRCCanvasImpl::create(&file, 1));
  ASSERT_TRUE(node);
  RstHeader h;
  // A header request on this node is answered with a report of status 0. It must leave the node
  // usable, which the successful make() below confirms.
  node->header(h);
  EXPECT_EQ(last_error(), (RstReport{0, "RstObjectMaker<T>::header()"}));
  // The caller owns the canvas that make() returns.
  std::unique_ptr<RstMRCCanvas> canvas(node->make());
  ASSERT_TRUE(canvas);
  EXPECT_EQ(canvas->width(), 30u);
  EXPECT_EQ(canvas->objects().size(), 1u);
  // The canvas can be taken once. A second call returns null and reports status 0, even while the
  // first canvas is still alive.
  EXPECT_EQ(node->make(), nullptr);
  EXPECT_EQ(last_error(), (RstReport{0, "RstReadPDFToMRCCanvasImpl::make()"}));
}

TEST_F(PdfCanvasTest, ThumbnailsAreCarriedWithoutCanvasObjects) {
  for (bool flate : {false, true}) {
    SCOPED_TRACE(flate);
    // 2 x 2 RGB pixels of 3 bytes each make 12 bytes, which gives the 6 bytes per line checked
    // below.
    std::string plain(12, '\x40');
    PageBuilder b;
    int thumb = b.stream(std::string(" /Width 2 /Height 2 /BitsPerComponent 8 /ColorSpace /DeviceRGB") +
                             (flate ? " /Filter /FlateDecode" : ""),
                         flate ? flate_encode(plain) : plain);
    int im = b.image(gray8(30, 15), gray_bytes(30, 15, 7));
    int c = b.content("q 72 0 0 36 0 0 cm /I0 Do Q");
    b.page("/MediaBox [0 0 72 36] /Rotate 270 /Thumb " + ref(thumb) + " /Resources << /XObject << /I0 " + ref(im) +
           " >> >> /Contents " + ref(c));
    ConvertedPage page;
    ASSERT_TRUE(page.open(save("thumb.pdf", b.finish()), 1));
    // A raw thumbnail gets a record of its own, placed before the page image. A flate-coded one is
    // left out without failing the page, whereas a flate-coded page image is refused.
    ASSERT_EQ(page.records.size(), flate ? 1u : 2u);
    if (!flate) {
      EXPECT_EQ(page.records[0].tag, 6u);
      EXPECT_EQ(page.records[0].bytes_per_line, 6u);
    }
    EXPECT_EQ(page.node->page_rotation(), 270);
    std::unique_ptr<RstMRCCanvas> canvas(page.node->make());
    ASSERT_TRUE(canvas);
    // One canvas object in both cases: the thumbnail's record does not turn into something to
    // paint.
    EXPECT_EQ(canvas->objects().size(), 1u);
  }
}

TEST_F(PdfCanvasTest, StatusMap) {
  // Several core codes share one status: 2, 3, 14 and 16 all become -102, and -1 and 11 both
  // become -11. Core code 0 maps to 1, not to 0.
  const std::pair<int32_t, int32_t> rows[] = {{0, 1},    {1, -13},  {20, -50}, {2, -102}, {14, -102},
                                              {3, -102}, {-1, -11}, {11, -11}, {13, -1},  {16, -102}};
  for (auto [core, mapped] : rows) EXPECT_EQ(rst_pdf_status(core), mapped) << core;
}

TEST_F(PdfCanvasTest, TwoThreadsConvertAtOnce) {
  // Both pages come out at 300 dpi but with swapped sides, 150 lines against 300, so a thread that
  // got the other's page would miss its line count.
  std::string a = save("thread_a.pdf", images_page("[0 0 72 36]", {{gray8(300, 150), gray_bytes(300, 150, 8)}},
                                                   "q 72 0 0 36 0 0 cm /I0 Do Q"));
  std::string b = save("thread_b.pdf", images_page("[0 0 36 72]", {{gray8(150, 300), gray_bytes(150, 300, 9)}},
                                                   "q 36 0 0 72 0 0 cm /I0 Do Q"));
  std::atomic<int> good{0};
  // The fixture's recorder serves both threads: neither reports.
  auto work = [&good](const std::string& path, size_t lines) {
    // The threads only count their successes and leave the checking to the main thread after both
    // joins: 2 threads * 5 rounds = 10.
    for (int i = 0; i < 5; ++i) {
      ConvertedPage page;
      if (page.open(path, 1) && page.compose_page().lines.size() == lines) ++good;
    }
  };
  std::thread t1(work, a, 150), t2(work, b, 300);
  t1.join();
  t2.join();
  EXPECT_EQ(good.load(), 10);
}

// Real files: every page's canvas, records and composed pixels against the
// peer tools.
TEST_F(PdfCanvasTest, RealFilesMatchPdfimagesAndMutool) {
  for (const char* tool : {"img2pdf", "tiff2pdf", "pdfimages", "mutool", "convert", "pnmtotiff", "pngtopnm"}) {
    PK_NEED_PEER_TOOLS(tool);
  }
  struct Row {
    const char* name;
    std::string make;   // shell command writing pdf from the temp folder's files
    const char* color;  // mutool's -c
    // JPEG decoders may round differently, so those rows allow a difference of 3 per sample. The
    // G4 and raw rows are lossless and must match exactly.
    int tolerance;
  };
  // The width of 203 is not a multiple of 8: a packed line takes 26 bytes, with 5 padding bits
  // that must not turn into pixels. The trailing space lets each row append its output file.
  const std::string checker = "convert -size 203x97 pattern:checkerboard -draw 'circle 100,48 130,60' ";
  const std::vector<Row> rows = {
      {"jpeg rgb",
       "/usr/bin/convert -size 120x80 gradient:red-blue -swirl 60 -density 100 -units PixelsPerInch -quality 92 "
       "in.jpg && img2pdf -o page.pdf in.jpg",
       "rgb", 3},
      {"jpeg gray",
       "/usr/bin/convert -size 90x70 gradient:white-black -swirl 90 -type Grayscale -density 150 -units "
       "PixelsPerInch in.jpg && img2pdf -o page.pdf in.jpg",
       "gray", 3},
      {"g4 min-is-white",
       checker + "pbm:in.pbm && pnmtotiff -g4 -xresolution 200 -yresolution 200 in.pbm > in.tif && "
                 "tiff2pdf -o page.pdf in.tif",
       "gray", 0},
      {"g4 min-is-black",
       checker + "pbm:in.pbm && pnmtotiff -g4 -minisblack -xresolution 300 -yresolution 300 in.pbm > "
                 "in.tif && tiff2pdf -o page.pdf in.tif",
       "gray", 0},
      {"raw rgb",
       "/usr/bin/convert -size 61x33 gradient:yellow-navy -depth 8 ppm:in.ppm && pnmtotiff -truecolor -none "
       "-xresolution 72 -yresolution 72 in.ppm > in.tif && tiff2pdf -o page.pdf in.tif",
       "rgb", 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // The page and what the peers make of it, kept between runs: pdfimages'
    // list line of its one image and the image's coded data (a PNG one as
    // PNM), and mutool's rendering at the image's density.
    const std::string ext = std::string(r.color) == "rgb" ? "ppm" : "pgm";
    // The awk step takes column 13, the x-ppi, and rounds it by adding 0.5 before cutting: 149.7
    // becomes 150. Drawing at that density gives one rendered pixel per image pixel. The test on
    // img-000.png makes the step succeed when the image was extracted in another format.
    const std::string peers =
        "pdfimages -list page.pdf | tail -1 > list.txt && pdfimages -all page.pdf img && { [ ! -e img-000.png ] || "
        "pngtopnm img-000.png > img-000.pnm; } && mutool draw -q -r $(awk '{printf \"%d\", $13 + 0.5}' list.txt) "
        "-c " +
        std::string(r.color) + " -o drawn." + ext + " page.pdf 2>/dev/null";
    std::string name = std::string("pdf_canvas_") + r.name, error;
    std::replace(name.begin(), name.end(), ' ', '_');
    const std::string dir = pk::test::MadeOnce(
        PK_MADE_ONCE_DIR, name, r.make + "\n" + peers,
        [&](const std::string& folder, std::string* why) {
          const bool made =
              pk::test::System(("cd '" + folder + "' && " + r.make + " >/dev/null 2>&1 && " + peers).c_str()) == 0;
          if (!made) *why = "the peer tools could not make the page or its images";
          return made;
        },
        &error);
    ASSERT_FALSE(dir.empty()) << error;
    const std::string pdf = dir + "/page.pdf";
    // pdfimages -list: width, height and x-ppi of the one image.
    std::string list = file_bytes(dir + "/list.txt");
    // Each buffer holds one character more than the width in the scan format, for the terminating
    // null.
    char type[16], color[16], enc[16], interp[8];
    int pg, num, w, h, comp, bpc, object, generation;
    double xppi = 0, yppi = 0;
    // All 14 columns must be read, since the later checks depend on their positions. A changed
    // list layout stops the test here instead of comparing wrong numbers.
    ASSERT_EQ(std::sscanf(list.c_str(), "%d %d %15s %d %d %15s %d %d %15s %7s %d %d %lf %lf", &pg, &num, type, &w, &h,
                          color, &comp, &bpc, enc, interp, &object, &generation, &xppi, &yppi),
              14)
        << list;
    ConvertedPage page;
    ASSERT_TRUE(page.open(pdf, 1));
    EXPECT_EQ(page.header.page_width, uint32_t(w));
    EXPECT_EQ(page.header.page_height, uint32_t(h));
    EXPECT_EQ(page.header.x_resolution, uint32_t(std::lround(xppi)));
    ASSERT_EQ(page.records.size(), 1u);
    const RstIMSRecord& rec = page.records[0];
    // The record's bytes are the image's coded data as pdfimages extracts it.
    std::string want;
    // JPEG and CCITT data are extracted in their own coding and compared as files. A raw image is
    // extracted as PNG, so its decoded samples are compared, and these are the very bytes the PDF
    // stores.
    if (std::string(enc) == "jpeg") {
      want = file_bytes(dir + "/img-000.jpg");
    } else if (std::string(enc) == "ccitt") {
      want = file_bytes(dir + "/img-000.ccitt");
    } else {
      Pnm decoded;
      ASSERT_TRUE(read_pnm(dir + "/img-000.pnm", decoded));
      want.assign(decoded.samples.begin(), decoded.samples.end());
    }
    std::string bytes = file_bytes(pdf);
    // The sum is widened to 64 bits so that a large offset plus length cannot wrap around and pass
    // the bounds check.
    ASSERT_LE(uint64_t(rec.data_offset) + rec.data_length, bytes.size());
    EXPECT_TRUE(bytes.substr(rec.data_offset, rec.data_length) == want);
    // The composed page against mutool's rendering at the image's density.
    Pnm drawn;
    ASSERT_TRUE(read_pnm(dir + "/drawn." + ext, drawn));
    Page p = page.compose_page();
    ASSERT_FALSE(p.lines.empty());
    Pnm ours = as_pnm(p, drawn.channels);
    int worst = worst_difference(ours, drawn);
    // A size mismatch gives -1, which the tolerance check alone would accept.
    EXPECT_GE(worst, 0);
    EXPECT_LE(worst, r.tolerance);
  }
}

TEST_F(PdfCanvasTest, StencilMasksPaintAsMutoolDraws) {
  for (const char* tool : {"mutool", "pnmtotiff", "convert"}) {
    PK_NEED_PEER_TOOLS(tool);
  }
  // A 64 x 48 mask over a 64 x 48 point page, drawn at 72 dpi.
  std::string pbm_path = temp_path("mask.pbm");
  ASSERT_EQ(
      pk::test::System(("convert -size 64x48 xc:white -fill black -draw 'circle 30,24 50,30' -draw 'rectangle 2,2 "
                        "20,8' pbm:'" +
                        pbm_path + "'")
                           .c_str()),
      0);
  std::string pbm = file_bytes(pbm_path);
  // The pixels of a P4 file come last: 64 / 8 = 8 bytes per line for 48 lines. Taking the last 384
  // bytes avoids parsing the header.
  std::string raw = pbm.substr(pbm.size() - 8 * 48);
  std::string g4 = g4_of_pbm(pbm_path, "");
  ASSERT_FALSE(g4.empty());
  const std::string base = " /ImageMask true /Width 64 /Height 48 /BitsPerComponent 1";
  // The parameter dictionary is left open so that a row can add /BlackIs1 before closing it with
  // >>.
  const std::string ccitt = " /Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 64 /Rows 48";
  struct Row {
    const char* name;
    std::string entries;
    std::string data;
  };
  // /Decode [1 0] and /BlackIs1 each swap which pixels are painted, so the two together cancel
  // out: "g4" and "g4 BlackIs1 decode [1 0]" paint the same pixels. A swap that was ignored or
  // applied twice would show as a difference of 255.
  const std::vector<Row> rows = {
      {"raw", base, raw},
      {"raw decode [1 0]", base + " /Decode [1 0]", raw},
      {"g4", base + ccitt + " >>", g4},
      {"g4 decode [1 0]", base + ccitt + " >> /Decode [1 0]", g4},
      {"g4 BlackIs1", base + ccitt + " /BlackIs1 true >>", g4},
      {"g4 BlackIs1 decode [1 0]", base + ccitt + " /BlackIs1 true >> /Decode [1 0]", g4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string path =
        save("stencil.pdf", images_page("[0 0 64 48]", {{r.entries, r.data}}, "1 0 0 rg q 64 0 0 48 0 0 cm /I0 Do Q"));
    std::string ppm = temp_path("stencil.ppm");
    // At 72 dpi a point is one pixel, so the drawing is 64 x 48, the size of the mask, and no
    // scaling blurs the edges.
    ASSERT_EQ(pk::test::System(("mutool draw -q -r 72 -c rgb -o '" + ppm + "' '" + path + "' 2>/dev/null").c_str()), 0);
    Pnm drawn;
    ASSERT_TRUE(read_pnm(ppm, drawn));
    ConvertedPage page;
    ASSERT_TRUE(page.open(path, 1));
    Page p = page.compose_page();
    ASSERT_FALSE(p.lines.empty());
    EXPECT_EQ(worst_difference(as_pnm(p, 3), drawn), 0);
  }
}

TEST_F(PdfCanvasTest, ToolFilesThatAreRefused) {
  struct Row {
    const char* name;
    std::vector<const char*> tools;
    std::string make;
  };
  const std::vector<Row> rows = {
      {"png", {"img2pdf"}, "/usr/bin/convert -size 20x10 gradient: in.png && img2pdf -o page.pdf in.png"},
      {"text",
       {"ps2pdf"},
       "printf '%%!PS\\n/Helvetica findfont 12 scalefont setfont 72 72 moveto (Hello) show 10 10 moveto 50 50 lineto "
       "stroke showpage\\n' > in.ps && ps2pdf in.ps page.pdf"},
      {"encrypted",
       {"img2pdf", "qpdf"},
       "/usr/bin/convert -size 20x10 xc:red in.jpg && img2pdf -o plain.pdf in.jpg && qpdf --encrypt u o 256 -- "
       "plain.pdf page.pdf"},
      {"truncated",
       {"img2pdf"},
       "/usr/bin/convert -size 20x10 xc:red in.jpg && img2pdf -o plain.pdf in.jpg && head -c 300 plain.pdf > page.pdf"},
  };
  std::string good = save(
      "good.pdf", images_page("[0 0 72 36]", {{gray8(30, 15), gray_bytes(30, 15, 10)}}, "q 72 0 0 36 0 0 cm /I0 Do Q"));
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A missing tool drops only the rows that need it, and the others still run.
    bool tools = have_tool("convert");
    for (const char* t : r.tools) tools = tools && have_tool(t);
    if (!tools) continue;
    // The refused file, kept between runs.
    std::string error;
    const std::string dir = pk::test::MadeOnce(
        PK_MADE_ONCE_DIR, std::string("pdf_canvas_refused_") + r.name, r.make,
        [&](const std::string& folder, std::string* why) {
          const bool made = pk::test::System(("cd '" + folder + "' && " + r.make + " >/dev/null 2>&1").c_str()) == 0;
          if (!made) *why = "the peer tools could not make the file";
          return made;
        },
        &error);
    ASSERT_FALSE(dir.empty()) << error;
    status.clear();
    ConvertedPage page;
    EXPECT_FALSE(page.open(dir + "/page.pdf", 1));
    // Only the presence of a report is checked, not its status or text, as the exact bytes of
    // these files depend on the installed tools.
    EXPECT_FALSE(status.errors().empty());
    // The good page opens while the refused one is still in scope, so the refusal itself must have
    // released what it held.
    ConvertedPage next;
    EXPECT_TRUE(next.open(good, 1));
  }
}
