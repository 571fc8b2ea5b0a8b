// The PDF reader front and format detection as a whole: PDFs made by
// tiff2pdf, img2pdf and exiftool in the test run, their information against
// pdfinfo and their pages against the sources; one file per format through
// both detectors, its lines against the peer decode.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

#include "bmp_sunras_support.h"
#include "cals_edmics_support.h"
#include "exif_support.h"
#include "page_support.h"
#include "platform/win/text/win_codepage.h"
#include "png_support.h"
#include "raster/codecs/jpeg_stream_builder.h"
#include "raster/core/storage/file_input_storage.h"
#include "raster/core/rst_color_type.h"
#include "raster/core/rst_image_info.h"
#include "raster/core/rst_owner.h"
#include "raster/formats/rst_read_pdf.h"
#include "raster/formats/rst_read_raster.h"
#include "raster/mrc/rst_mrc_creators.h"
#include "support/alloc_failure.h"
#include "support/peer_tool.h"
#include "tests/support/simple_command.h"
#include "tests/support/program_run.h"

namespace {

// Runs a command through the shell and gathers its standard output until end of file. The exit
// status is not passed on and a pipe that can't be opened gives an empty string, so a caller has
// to judge success from the text it gets.
std::string shell_output(const std::string& command) {
  std::string out;
  if (FILE* p = pk::test::Popen(command.c_str())) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pk::test::Pclose(p);
  }
  return out;
}

// The value of one pdfinfo field, without the padding.
std::string pdfinfo_field(const std::string& path, const std::string& field) {
  // Error output is dropped, so a failed pdfinfo looks like a missing field and yields an empty
  // string. Callers that pass the result to std::stoi or index into it rely on the field being
  // there.
  std::istringstream lines(shell_output("pdfinfo '" + path + "' 2>/dev/null"));
  std::string line;
  while (std::getline(lines, line))
    if (line.rfind(field + ":", 0) == 0) {
      // The search starts just past the colon: for "Pages:   5" the field is 5 characters long, so
      // it begins at index 6 and the value is "5". A field with nothing but padding gives an empty
      // string.
      size_t at = line.find_first_not_of(' ', field.size() + 1);
      return at == std::string::npos ? std::string() : line.substr(at);
    }
  return std::string();
}

// The raw literal string of a key in the file's last information dictionary.
std::string raw_string(const std::string& path, const std::string& key) {
  // Scans the raw bytes instead of parsing the PDF, which works only while the dictionary is
  // stored uncompressed and the key is followed by exactly one space and an opening parenthesis.
  std::vector<uint8_t> b = file_bytes(path);
  std::string s(b.begin(), b.end());
  // The last match is taken because an updated PDF may carry older copies of the dictionary
  // earlier in the file.
  size_t at = s.rfind("/" + key + " (");
  if (at == std::string::npos) return std::string();
  // Three is for the slash, the space and the parenthesis: "/ModDate (" is 7 + 3 = 10 characters.
  // The value then runs to the first closing parenthesis, which suits dates, since they hold no
  // nested or escaped ones.
  at += key.size() + 3;
  return s.substr(at, s.find(')', at) - at);
}

// A PDF of the given objects (1 is the catalog), with its cross-reference
// table.
std::string tiny_pdf(const std::vector<std::string>& objects) {
  // The objects are numbered by their place in the list, so object i of the vector becomes i + 1,
  // and references inside the strings must be written with those numbers. The trailer names object
  // 1 as the root.
  std::string out = "%PDF-1.4\n";
  std::vector<size_t> offsets;
  for (size_t i = 0; i < objects.size(); ++i) {
    // The offset is noted before the object is appended, so it points at the first digit of "N 0
    // obj", which is where a cross-reference entry has to point.
    offsets.push_back(out.size());
    out += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  size_t xref = out.size();
  // The table counts one entry more than there are objects, because entry 0 is the head of the
  // free list. With 5 objects the section reads "0 6", and the trailer's /Size is 6 as well.
  out += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  char entry[24];
  for (size_t o : offsets) {
    // A cross-reference entry must be exactly 20 bytes: 10 digits, a space, 5 digits, a space, the
    // letter, then a space and a newline. Readers find entries by multiplication, so dropping the
    // space before the newline would shift all later ones. The buffer of 24 also holds the
    // terminator.
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", o);
    out += entry;
  }
  out += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return out;
}

// Builds a stream object whose /Length counts the data alone. The newline before endstream is a
// separator outside that count, so binary data of whatever content passes through unchanged.
std::string stream(const std::string& dict, const std::string& data) {
  return "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream";
}

// One page of `size` points ("width height", 72 x 36 unless given) showing
// the images /I0, /I1, ... (dictionary, data) in order over the whole page.
std::string images_pdf(const std::vector<std::pair<std::string, std::string>>& images,
                       const std::string& size = "72 36") {
  // Width and height stay text, split at the single space, because they are only pasted into the
  // content stream and the MediaBox.
  const std::string width = size.substr(0, size.find(' ')), height = size.substr(size.find(' ') + 1);
  std::string xobjects, content;
  for (size_t i = 0; i < images.size(); ++i) {
    // Images start at object 5, since the catalog, page tree, page and content stream take 1 to 4.
    // Adding an object before them means changing this number too.
    xobjects += " /I" + std::to_string(i) + " " + std::to_string(5 + i) + " 0 R";
    // An image fills the unit square, so the matrix stretches it to the page size. The q and Q
    // around it restore the state; without them the second image would be scaled by both matrices.
    content += "q " + width + " 0 0 " + height + " 0 0 cm /I" + std::to_string(i) + " Do Q ";
  }
  // The order here fixes the object numbers used in the references: 1 catalog, 2 page tree, 3
  // page, 4 contents. The images are appended after these in the order they are drawn.
  std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
                                      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + size +
                                          "] /Resources << /XObject <<" + xobjects + " >> >> /Contents 4 0 R >>",
                                      stream("", content)};
  for (const auto& image : images)
    objects.push_back(stream("/Type /XObject /Subtype /Image " + image.first, image.second));
  return tiny_pdf(objects);
}

// Black pixels of composed or 1-bit rows as one bit per pixel, 1 = black.
Rows black_bits(RstRead* node) {
  // Brings pages of different sample layouts to one form, so that they can be compared with
  // pbm_rows. Reading the lines uses up the node's rows, so it is meant for a freshly created
  // reader.
  RstHeader h(node);
  Rows lines = read_lines(node);
  Rows out;
  for (const auto& line : lines) {
    // Rows start as zeros and only black pixels set a bit, so the padding bits after the last
    // pixel stay 0. A width of 20 gives 3 bytes, of which the last 4 bits are padding.
    std::vector<uint8_t> row(size_t(h.width + 7) / 8, 0);
    for (int x = 0; x < h.width; ++x) {
      bool black;
      if (h.bits_per_sample == 1) {
        // The leftmost pixel is the highest bit: x = 10 is in byte 1 under the mask 0x80 >> 2 =
        // 0x20.
        bool set = line[size_t(x) / 8] & (0x80 >> (x % 8));
        // In reversed gray a set bit is black. In the other cases, a missing colour type included,
        // a clear bit is black.
        black = h.color_type && h.color_type->is_gray_reverse() ? set : !set;
      } else {
        // Only the first sample of the pixel is looked at, with 127 black and 128 white. That is
        // enough for a black and white page composed as gray or RGB, not for one with colours.
        black = line[size_t(x) * size_t(h.samples_per_pixel)] < 128;
      }
      if (black) row[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    }
    out.push_back(row);
  }
  return out;
}

// The rows of a raw PBM file.
Rows pbm_rows(const std::string& path) {
  std::vector<uint8_t> b = file_bytes(path);
  std::string s(b.begin(), b.end());
  int w = 0, h = 0, consumed = 0;
  // The %n conversion is not counted in sscanf's result, so a good header gives 2. A header with a
  // comment line doesn't match and yields no rows.
  if (std::sscanf(s.c_str(), "P4 %d %d%n", &w, &h, &consumed) != 2) return {};
  // One more byte is skipped for the single white space that ends the header. Skipping more would
  // be wrong, as a first sample byte may itself look like white space.
  size_t at = size_t(consumed) + 1, stride = size_t(w + 7) / 8;
  Rows rows;
  // A file cut short gives fewer rows than its header states, which the comparison with the
  // reader's rows then shows as a difference.
  for (int y = 0; y < h && at + stride <= b.size(); ++y, at += stride)
    rows.emplace_back(b.begin() + long(at), b.begin() + long(at + stride));
  return rows;
}

// Gives the tests a private folder holding a copy of the peer tools' PDFs. The folder and the flag
// are static, made before the first test and removed after the last, so files that one test saves
// remain visible to the next. SetUpTestSuite only records success; SetUp turns a failure into a
// failed test.
class PdfFront : public PageTest {
 protected:
  // The peer tools' PDFs are made once a run (the CTest fixture pdf_front,
  // or here when the program runs alone); each program works on a copy.
  static void SetUpTestSuite() {
    // Cleared first, so that each early return below leaves it false and SetUp reports the missing
    // PDFs.
    ok_ = false;
    if (!run(std::string("bash '") + PK_PDF_FRONT_RECIPE + "' '" + PK_PDF_FRONT_DIR + "' >/dev/null")) return;
    // The recipe's exit code alone is not taken as enough: its folder must also hold the file
    // named recipe before it is copied.
    if (!std::ifstream(std::string(PK_PDF_FRONT_DIR) + "/recipe")) return;
    dir_ = new std::string(temp_dir());
    // The "/." at the end of the source copies the folder's contents into the existing temporary
    // folder; without it the files would land one level deeper and path() would miss them.
    ok_ = run("cp -R '" + std::string(PK_PDF_FRONT_DIR) + "/.' '" + *dir_ + "'");
  }
  static void TearDownTestSuite() {
    // The folder is null when the recipe failed before it was made, so the removal command is
    // skipped then; deleting a null pointer does nothing.
    if (dir_) run("rm -rf '" + *dir_ + "'");
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    PK_NEED_PEER_TOOLS("tiff2pdf", "img2pdf", "pdfinfo", "jbgtopbm", "pnmtotiff", "tiffcp", "exiftool", "cjpeg",
                       "iconv", "convert");
    ASSERT_TRUE(ok_) << "the PDFs of " << PK_PDF_FRONT_RECIPE << " could not be made";
    rst_register_mrc_creators();
  }
  // Dereferences dir_, so it may be called only after SetUpTestSuite has made the folder. SetUp's
  // check of ok_ keeps test bodies from getting here without one.
  static std::string path(const std::string& name) { return *dir_ + "/" + name; }
  // Binary mode keeps the cross-reference offsets and image samples as they were computed. Saving
  // under a name already in use replaces the file, which lets loops reuse one name for case after
  // case.
  static bool save(const std::string& name, const std::string& bytes) {
    std::ofstream out(path(name), std::ios::binary);
    out << bytes;
    return bool(out);
  }

  // decode_page on a file of the folder: its exit code, what it said.
  static int decode_page(const std::string& name, const std::string& out, std::string& said) {
    // The program runs in its own process on page 1, with its error output going to err.txt. That
    // file is overwritten by each call, so the text is read back before returning.
    const int rc = pk::test::System(
        (harness_path() + " '" + path(name) + "' 1 '" + path(out) + "' 2>'" + path("err.txt") + "'").c_str());
    std::vector<uint8_t> err = file_bytes(path("err.txt"));
    said.assign(err.begin(), err.end());
    // An end by signal gives -1, so a crash can't be taken for success (0) or for an orderly
    // refusal (2).
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
  }

  // Static because GoogleTest builds a new fixture object for each test, while the folder has to
  // last for the whole suite.
  static inline std::string* dir_ = nullptr;
  static inline bool ok_ = false;
};

TEST_F(PdfFront, DocumentInformationEqualsPdfinfo) {
  FileInputStorage file;
  ASSERT_TRUE(file.open(path("charts.pdf")));
  // Copied into a string at once, since the pointer returned by setlocale may be invalid after a
  // later call. The comparison at the end shows that reading the header leaves the process locale
  // as it was.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // The custom deleter releases the header even when an ASSERT returns early from the test.
  std::unique_ptr<RstReadPDFHeader, void (*)(RstReadPDFHeader*)> h(RstReadPDF::private_header(&file, 1),
                                                                   [](RstReadPDFHeader* p) { rst_release(p); });
  ASSERT_TRUE(h);
  ASSERT_TRUE(h->info.get());
  const RstPDFDocumentInfo& info = *h->info;
  const std::string pdf = path("charts.pdf");
  EXPECT_EQ(info.page_count, std::stoi(pdfinfo_field(pdf, "Pages")));
  const std::string version = pdfinfo_field(pdf, "PDF version");  // "1.x"
  // Version "1.4" becomes 10 * (10 * 1 + 4) = 140. Only the characters at index 0 and 2 are read,
  // so this holds for versions with one digit on either side of the dot.
  EXPECT_EQ(info.version, 10 * (10 * (version[0] - '0') + (version[2] - '0')));
  EXPECT_EQ(info.title, pdfinfo_field(pdf, "Title"));
  EXPECT_EQ(info.author, pdfinfo_field(pdf, "Author"));
  EXPECT_EQ(info.subject, pdfinfo_field(pdf, "Subject"));
  EXPECT_EQ(info.keywords, pdfinfo_field(pdf, "Keywords"));
  EXPECT_EQ(info.creator, pdfinfo_field(pdf, "Creator"));
  EXPECT_EQ(info.producer, pdfinfo_field(pdf, "Producer"));
  // The dates are compared with the string stored in the file, because pdfinfo prints them
  // reformatted while the reader hands them on unchanged.
  EXPECT_EQ(info.creation_date, raw_string(pdf, "CreationDate"));
  EXPECT_EQ(info.mod_date, raw_string(pdf, "ModDate"));
  EXPECT_FALSE(info.creation_date.empty());
  // A G4 chart: one bilevel picture at 300 dpi.
  EXPECT_EQ(h->status, 1);
  EXPECT_EQ(h->object_count, 1);
  EXPECT_EQ(h->header.width, 1728);
  EXPECT_EQ(h->header.height, 2376);
  EXPECT_EQ(h->header.bits_per_sample, 1);
  EXPECT_EQ(h->header.samples_per_pixel, 1);
  EXPECT_EQ(h->header.data_form, RstDataForm::mmr);
  EXPECT_EQ(h->x_resolution, 300);
  EXPECT_EQ(h->y_resolution, 300);
  // The header is complete by now and the document behind it closed again, although the header
  // object itself is still alive.
  EXPECT_FALSE(h->document_open);
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(PdfFront, Utf16TitlesBecomeCodePage932AndStayTerminated) {
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // A long title: 1,000 characters of two bytes each in code page 932.
  std::string long_title;
  // Each character is 3 bytes in UTF-8 and 2 in code page 932, so the whole title would take 2,000
  // bytes there, well beyond the 1,023 that the result may have.
  for (int i = 0; i < 1000; ++i) long_title += "あ";
  ASSERT_TRUE(run("cd '" + *dir_ + "' && cp one.pdf long.pdf && exiftool -q -overwrite_original -Title='" + long_title +
                  "' long.pdf"));
  struct Case {
    const char* file;
    std::string want;
  };
  // The long title is expected to be cut to 511 characters: 511 * 3 = 1,533 bytes of UTF-8 go into
  // iconv and 1,022 come out. A 512th character would need 1,024 bytes, so the cut falls between
  // characters and never leaves half of one.
  const std::vector<Case> cases = {
      {"utf16.pdf", shell_output("printf '日本語テスト' | iconv -f UTF-8 -t CP932")},
      {"long.pdf", shell_output("printf '" + long_title.substr(0, 511 * 3) + "' | iconv -f UTF-8 -t CP932")},
      {"charts.pdf", "Plain Title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    FileInputStorage file;
    ASSERT_TRUE(file.open(path(c.file)));
    RstReadPDFHeader* h = RstReadPDF::private_header(&file, 1);
    ASSERT_TRUE(h);
    // An empty expectation would mean that iconv gave nothing, and the comparison below would then
    // prove little.
    ASSERT_FALSE(c.want.empty());
    EXPECT_EQ(h->info->title, c.want);
    EXPECT_LE(h->info->title.size(), 1023u);
    rst_release(h);
  }
  // Byte order marks read either way, odd lengths ended in the copy.
  EXPECT_EQ(RstReadPDFHeader::info_string("\xFF\xFE\x41\x00\x42\x00\x00\x00\x00"), "AB");
  // Big-endian input: 00 41 is "A" and 30 00 is U+3000, the ideographic space, which code page 932
  // writes as 81 40. The zero units after them end the text.
  EXPECT_EQ(RstReadPDFHeader::info_string("\xFE\xFF\x00\x41\x30\x00\x00\x00\x00"), "A\x81\x40");
  EXPECT_EQ(RstReadPDFHeader::info_string(nullptr), "");
  // The page's single bytes, the half-width katakana, and "?" for what the
  // page lacks (a character beyond 16 bits, a lone surrogate, an accented
  // letter), each in little-endian UTF-16 between "A" and "B".
  struct Char {
    const char* what;
    // Up to two UTF-16 units; a zero in the second place means that there is only one.
    char16_t unit[2];
    // The expected strings in the table are split before the "B" because a hex escape takes every
    // hex digit that follows, and B is one.
    const char* want;
  } chars[] = {
      {"single byte 0x80",
       {0x0080, 0},
       "A\x80"
       "B"},
      {"private use as 0xA0",
       {0xF8F0, 0},
       "A\xA0"
       "B"},
      {"private use as 0xFF",
       {0xF8F3, 0},
       "A\xFF"
       "B"},
      {"half-width katakana",
       {0xFF71, 0},
       "A\xB1"
       "B"},
      {"double byte",
       {0x65E5, 0},
       "A\x93\xFA"
       "B"},
      {"surrogate pair", {0xD83D, 0xDE00}, "A?B"},
      {"lone surrogate", {0xD83D, 0}, "A?B"},
      {"accented letter", {0x00E9, 0}, "A?B"},
  };
  for (const Char& c : chars) {
    SCOPED_TRACE(c.what);
    std::string bytes = "\xFF\xFE\x41";
    // The high byte of "A" is appended on its own, since a zero inside the literal would end the
    // string when it is assigned.
    bytes += '\0';
    for (char16_t u : c.unit) {
      if (!u) break;
      bytes += static_cast<char>(u & 0xFF);
      bytes += static_cast<char>(u >> 8);
    }
    bytes += "\x42";
    // The first of the five zeros is the high byte of "B"; the other four are two zero units that
    // end the text for a reader going by 16-bit steps.
    bytes += std::string(5, '\0');
    EXPECT_EQ(RstReadPDFHeader::info_string(bytes.c_str()), c.want);
  }
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before);
  EXPECT_TRUE(status.messages().empty());
}

// Every character of the 16-bit plane comes out in code page 932 as the
// platform's converter writes it.
TEST_F(PdfFront, Utf16TitlesMatchThePlatformConverter) {
  // Counts every mismatch, while only the first five are printed, so a wholly wrong table doesn't
  // flood the output with tens of thousands of failures.
  int differ = 0;
  for (uint32_t u = 0x80; u <= 0xFFFF; ++u) {
    // Surrogates are no characters by themselves and have no conversion of their own to compare;
    // the test before this one covers them.
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    // The byte order mark, one unit with its low byte first, then zeros as the end: U+3042 is
    // stored as FF FE 42 30.
    const char title[] = {'\xFF', '\xFE', static_cast<char>(u & 0xFF), static_cast<char>(u >> 8), 0, 0, 0, 0};
    const char16_t unit = static_cast<char16_t>(u);
    char want[8] = {};
    int n = WideCharToMultiByte(932, 0, reinterpret_cast<LPCWSTR>(&unit), 1, want, int(sizeof want), nullptr, nullptr);
    ASSERT_GT(n, 0);
    std::string got = RstReadPDFHeader::info_string(title);
    // The counter is raised only after a difference has been found, because && evaluates its right
    // side last. Swapping the two would count matching characters too.
    if (got != std::string(want, size_t(n)) && ++differ <= 5) ADD_FAILURE() << "U+" << std::hex << u;
  }
  EXPECT_EQ(differ, 0);
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(PdfFront, RefusedSilently) {
  std::vector<uint8_t> bytes = file_bytes(path("three.pdf"));
  // The bytes are those of a sound PDF, so what gets this storage refused is its kind and not its
  // content.
  ByteArrayInputStorage memory(bytes.data(), int32_t(bytes.size()));
  FileInputStorage three, tiff;
  ASSERT_TRUE(three.open(path("three.pdf")));
  ASSERT_TRUE(tiff.open(path("three.tif")));
  struct Case {
    const char* name;
    InputStorage* storage;
    uint32_t page;
  };
  const std::vector<Case> cases = {
      {"memory storage", &memory, 1},
      {"page 4 of 3", &three, 4},
      {"not a PDF", &tiff, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(RstReadPDF::private_header(c.storage, c.page), nullptr);
  }
  EXPECT_TRUE(status.messages().empty());
  // Enable byte 12 cleared: neither function answers.
  set_enable(RstFormatEnables::pdf, 0);
  EXPECT_EQ(RstReadPDF::private_header(&three, 1), nullptr);
  // The two overloads are told apart by the argument: nullptr picks the one taking a header, 1u
  // the one taking a page number. Both have to honour the enable byte.
  EXPECT_EQ(RstReadPDF::create(&three, nullptr), nullptr);
  EXPECT_EQ(RstReadPDF::create(&three, 1u), nullptr);
  EXPECT_TRUE(status.messages().empty());
  // Switched on again before the argument checks, so that the reports below come from the bad
  // arguments and not from a disabled format.
  set_enable(RstFormatEnables::pdf, 1);
  EXPECT_EQ(RstReadPDF::private_header(nullptr, 1), nullptr);
  // Page 0 is an error here, while private_header accepts it and builds the headers of the whole
  // document.
  EXPECT_EQ(RstReadPDF::create(&three, 0u), nullptr);
  EXPECT_EQ(status.errors(),
            (std::vector<RstReport>{{-2, "RstReadPDF::private_header()"}, {-2, "RstReadPDF::create()"}}));
}

// A file that is a PDF but cannot be read as one is refused by both
// detectors with a PDF status whose where-text names what was met, never
// as a file no reader recognises; the other readers are not tried on it.
TEST_F(PdfFront, DamagedPdfsAreRefusedWithTheirReason) {
  const std::vector<uint8_t> raw = file_bytes(path("three.pdf"));
  const std::string three(raw.begin(), raw.end());
  // three.pdf with its first `from` replaced by `to`.
  auto replaced = [&](const std::string& from, const std::string& to) {
    // If the text is not found, the failure is recorded and the unchanged file returned, so the
    // case goes on and its name appears in the trace instead of substr throwing.
    size_t at = three.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? three : three.substr(0, at) + to + three.substr(at + from.size());
  };
  // Everything up to the last startxref is kept and only the offset changed, so the table itself
  // is still intact in the file but can't be reached through the pointer.
  const std::string startxref = three.substr(0, three.rfind("startxref")) + "startxref\n99999999\n%%EOF\n";
  const std::string kXref = "RstReadPDFHeader::initialize() - no readable cross-reference table or trailer";
  struct Case {
    const char* name;
    std::string bytes;  // empty: made by a tool below
    RstReport error;
  };
  // The replacements for /Root and /Kids [ have the length of the original, so the offsets stay
  // right and only the intended damage is met. The extra 1 after startxref turns an offset such as
  // 2345 into 12345. In the last case 14400 x 7200 points are 200 x 100 inches, so 8 pixels across
  // make 0.04 dpi, which rounds to 0.
  std::vector<Case> cases = {
      {"header line only", "%PDF-1.4\n", {-101, kXref}},
      {"cut before its end", three.substr(0, three.size() - 60), {-101, kXref}},
      {"startxref past the end", startxref, {-101, kXref}},
      {"cross-reference offset into an object", replaced("startxref\n", "startxref\n1"), {-101, kXref}},
      {"trailer without a catalogue", replaced("/Root", "/Rxxx"), {-101, kXref}},
      {"page tree kids not an array",
       replaced("/Kids [", "/Kids )"),
       {-102, "RstReadPDFHeader::initialize() - damaged object"}},
      {"encrypted", "", {-104, "RstReadPDFHeader::initialize() - encrypted document"}},
      {"Flate image", "", {-50, "RstReadPDFToMRCCanvasImpl::initiate() - unsupported image coding or page content"}},
      // An image spread so wide that the page's resolution rounds to zero:
      // the conversion ends on warnings only.
      {"page resolution below one dpi",
       images_pdf({{"/Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray", std::string(32, '\x80')}},
                  "14400 7200"),
       {-105, "RstReadPDFHeader::initialize() - page conversion failed"}},
  };
  // Success is kept in a flag instead of asserted, because qpdf is not among the tools SetUp asks
  // for and its absence should cost only one row.
  const bool qpdf =
      run("command -v qpdf >/dev/null && cd '" + *dir_ + "' && qpdf --encrypt u o 256 -- three.pdf encrypted.pdf");
  const bool png = run("cd '" + *dir_ +
                       "' && /usr/bin/convert -size 40x30 gradient:red-blue png:g.png && img2pdf -o flate.pdf g.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = "damaged.pdf";
    if (c.bytes.empty()) {
      // An empty byte string marks a file made by a tool, and the expected code tells which: -104
      // belongs to the encrypted file, otherwise it is the Flate one.
      const bool encrypted = c.error.code == -104;
      if (!(encrypted ? qpdf : png)) {
        // A missing peer skips the row on a developer's machine only.
        const std::string missing = encrypted ? pk::test::MissingPeerTool({"qpdf"})
                                              : pk::test::MissingPeerTool({"/usr/bin/convert", "img2pdf"});
        // With no tool missing, the command itself failed, which is a failure everywhere. With a
        // tool missing, the row fails under CI and is passed over elsewhere.
        if (missing.empty() || pk::test::UnderCi())
          ADD_FAILURE() << (missing.empty() ? "the peer tools could not make the file"
                                            : pk::test::MissingPeerToolMessage(missing));
        continue;
      }
      name = encrypted ? "encrypted.pdf" : "flate.pdf";
    } else {
      ASSERT_TRUE(save(name, c.bytes));
    }
    FileInputStorage file;
    ASSERT_TRUE(file.open(path(name)));
    status.clear();
    // The owner frees a result that should not have been made, so a failing comparison doesn't
    // leak it.
    EXPECT_EQ(std::unique_ptr<RstImageInfo>(RstImageInfo::create(&file, 1)), nullptr);
    ASSERT_FALSE(status.errors().empty());
    // The last report is the one compared, so earlier reports may precede the reason. The loop at
    // the end of the case checks that none of them is -12, the code for a file that no reader
    // recognises.
    EXPECT_EQ(status.errors().back(), c.error);
    status.clear();
    EXPECT_EQ(RstOwner<RstRead>(RstReadRaster::create(&file, 1)).get(), nullptr);
    ASSERT_FALSE(status.errors().empty());
    EXPECT_EQ(status.errors().back(), c.error);
    for (const RstReport& e : status.errors()) EXPECT_NE(e.code, -12) << e.where;
  }
  status.clear();
}

TEST_F(PdfFront, ObjectsDescribeThePage) {
  auto gray = [](int w, int h) {
    return "/Width " + std::to_string(w) + " /Height " + std::to_string(h) +
           " /BitsPerComponent 8 /ColorSpace /DeviceGray";
  };
  const std::string picture = std::string(300 * 150, '\x80');
  // A mask row of 300 pixels takes (300 + 7) / 8 = 38 bytes, the last 4 bits being padding. A
  // shorter string would cut the mask off before row 150.
  const std::string mask = std::string(38 * 150, '\x0F');
  struct Case {
    const char* name;
    std::string file;  // written, or made by a tool
    std::vector<std::pair<std::string, std::string>> images;
    int32_t form, bits, samples, count;
  };
  // A single picture keeps its own form, raw or JPEG, and its own sample count. As soon as a mask
  // lies over it the page has to be composed, so it is described as MRC with 8 bits and 3 samples,
  // whatever the picture beneath it was.
  const std::vector<Case> cases = {
      {"one gray picture", "gray.pdf", {{gray(300, 150), picture}}, RstDataForm::raw, 8, 1, 1},
      {"picture and mask",
       "masked.pdf",
       {{gray(300, 150), picture}, {"/ImageMask true /Width 300 /Height 150 /BitsPerComponent 1", mask}},
       RstDataForm::mrc,
       8,
       3,
       2},
      {"img2pdf JPEG", "jpeg.pdf", {}, RstDataForm::jpeg, 8, 3, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cases with images are written here; an empty list means that the file is already in the
    // suite's folder.
    if (!c.images.empty()) {
      ASSERT_TRUE(save(c.file, images_pdf(c.images)));
    }
    FileInputStorage file;
    ASSERT_TRUE(file.open(path(c.file)));
    RstReadPDFHeader* h = RstReadPDF::private_header(&file, 1);
    ASSERT_TRUE(h);
    EXPECT_EQ(h->header.data_form, c.form);
    EXPECT_EQ(h->header.bits_per_sample, c.bits);
    EXPECT_EQ(h->header.samples_per_pixel, c.samples);
    EXPECT_EQ(h->object_count, c.count);
    EXPECT_TRUE(h->header.color_type);
    rst_release(h);
  }
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(PdfFront, PageZeroBuildsTheWholeChain) {
  FileInputStorage file;
  ASSERT_TRUE(file.open(path("five.pdf")));
  RstReadPDFHeader* h = RstReadPDF::private_header(&file, 0);
  ASSERT_TRUE(h);
  uint32_t expected = 1;
  int widths = 0;
  // Follows the chain from the head: the page numbers must rise from 1 without gaps, and every
  // header must point at the same information object instead of a copy of its own.
  for (RstReadPDFHeader* p = h; p; p = p->next_page, ++expected) {
    EXPECT_EQ(p->page, expected);
    EXPECT_EQ(p->info.get(), h->info.get());
    // The source pages differ in width so that a mix-up of pages shows: 48, 56, 64, 72 and 80
    // pixels for pages 1 to 5.
    EXPECT_EQ(p->header.width, 40 + 8 * int32_t(expected));
    ++widths;
  }
  EXPECT_EQ(widths, 5);
  EXPECT_EQ(h->next(), h->next_page);
  // Only the head is released by the test; the headers after it are reached through next_page and
  // get no release of their own here.
  rst_release(h);
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(PdfFront, PagesReadAsTheirSources) {
  FileInputStorage charts, five;
  ASSERT_TRUE(charts.open(path("charts.pdf")));
  ASSERT_TRUE(five.open(path("five.pdf")));
  // Page 2 of the charts through detection.
  {
    RstOwner<RstRead> page(RstReadRaster::create(&charts, 2));
    ASSERT_TRUE(page);
    // Compared inside EXPECT_TRUE, so a mismatch reports one line instead of printing two whole
    // pictures.
    EXPECT_TRUE(black_bits(page.get()) == pbm_rows(path("c2.pbm")));
  }
  // No header: page 1; a header: its page.
  struct Case {
    const char* name;
    uint32_t header_page;  // 0: none
    const char* pbm;
  };
  const std::vector<Case> cases = {{"no header", 0, "s1.pbm"}, {"page 4", 4, "s4.pbm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A null header makes create fall back to page 1, which the first case checks against s1.pbm.
    RstReadPDFHeader* h = c.header_page ? RstReadPDF::private_header(&five, c.header_page) : nullptr;
    RstOwner<RstRead> page(RstReadPDF::create(&five, h));
    ASSERT_TRUE(page);
    EXPECT_TRUE(black_bits(page.get()) == pbm_rows(path(c.pbm)));
    // In the case without a header this is called with null. The page reader is still alive at
    // this point and is destroyed only at the end of the loop body, after the header has been
    // released.
    rst_release(h);
  }
  EXPECT_TRUE(status.messages().empty());
}

TEST_F(PdfFront, AllocationFailuresLeaveNoDocumentOpen) {
  ASSERT_TRUE(save("tiny.pdf", images_pdf({{"/Width 8 /Height 4 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                                            std::string(32, '\x40')}})));
  bool info_failed = false;
  // Lets the first allocation fail, then the second, and so on, until a run gets through without
  // reaching the failing one. The limit of 200 keeps the loop finite should that never happen.
  for (int64_t n = 1; n <= 200; ++n) {
    FileInputStorage file;
    ASSERT_TRUE(file.open(path("tiny.pdf")));
    status.clear();
    RstReadPDFHeader* h = nullptr;
    bool failed = pk::test::fail_allocation(n, [&] { h = RstReadPDF::private_header(&file, 1); });
    // The result may be null or a header, since a failed allocation need not end the read; both
    // are released the same way.
    rst_release(h);
    for (const RstReport& r : status.errors())
      if (r.code == -1 && r.where == "RstReadPDFHeader::initialize()") info_failed = true;
    // Another PDF is read after every failure.
    FileInputStorage other;
    ASSERT_TRUE(other.open(path("three.pdf")));
    // Opening a different document right after the failure shows that the failed read left nothing
    // behind that blocks the next one.
    RstReadPDFHeader* next = RstReadPDF::private_header(&other, 2);
    ASSERT_TRUE(next) << "after failing allocation " << n;
    rst_release(next);
    // Tested last, so the run in which nothing failed still goes through the check of the second
    // document.
    if (!failed) break;
  }
  // Guards the test itself: at least one failure has to have been reported from within
  // initialize(), otherwise the loop never reached the code it is about.
  EXPECT_TRUE(info_failed);
}

TEST_F(PdfFront, DetectionCountsAndReadsPdfPages) {
  FileInputStorage five, jpeg;
  ASSERT_TRUE(five.open(path("five.pdf")));
  ASSERT_TRUE(jpeg.open(path("jpeg.pdf")));
  {
    std::unique_ptr<RstImageInfo> info(RstImageInfo::create(&five, 3));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->format.code, RstImageFormat::pdf);
    EXPECT_EQ(info->cached_page_count, 5);
    EXPECT_EQ(info->page_count(), 5u);
    // Page 3 of five.pdf is 40 + 8 * 3 = 64 pixels wide, which shows that the requested page was
    // described and not the first.
    EXPECT_EQ(info->width, 64);
    EXPECT_EQ(info->x_resolution, 300);
    // Counted again from the file, it is pdfinfo's.
    info->cached_page_count = 0;
    EXPECT_EQ(info->page_count(), uint32_t(std::stoi(pdfinfo_field(path("five.pdf"), "Pages"))));
  }
  {
    // A JPEG page decodes close to what djpeg makes of its source.
    RstOwner<RstRead> page(RstReadRaster::create(&jpeg, 1));
    ASSERT_TRUE(page);
    RstHeader h(page.get());
    ASSERT_EQ(h.width, 64);
    ASSERT_EQ(h.height, 48);
    ASSERT_EQ(h.samples_per_pixel, 3);
    ASSERT_TRUE(run("cd '" + *dir_ + "' && djpeg -nosmooth -pnm g.jpg > g_dec.ppm"));
    std::vector<uint8_t> ppm = file_bytes(path("g_dec.ppm"));
    // The samples are the last 64 * 48 * 3 = 9,216 bytes of the file, so the header before them
    // needn't be parsed.
    const uint8_t* samples = ppm.data() + ppm.size() - 64 * 48 * 3;
    Rows lines = read_lines(page.get());
    ASSERT_EQ(lines.size(), 48u);
    // The page comes as the JPEG's YCbCr, labelled so; compared as JFIF
    // converts it.
    ASSERT_TRUE(h.color_type == RstColorType::default_ycbcr() || h.color_type == RstColorType::s_ycbcr());
    auto clamp = [](double v) {
      return v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5);  // NOLINT(bugprone-incorrect-roundings): v >= 0 there
    };
    int worst = 0;
    for (size_t y = 0; y < lines.size(); ++y)
      for (size_t x = 0; x < 64; ++x) {
        // Chroma is stored with 128 as its zero point, so it is centred before the conversion.
        double Y = lines[y][3 * x], cb = lines[y][3 * x + 1] - 128.0, cr = lines[y][3 * x + 2] - 128.0;
        // For Y = 100, cb = 0 and cr = 10 this gives R = 114.02, G = 92.86 and B = 100, which
        // clamp rounds to 114, 93 and 100.
        const int rgb[3] = {clamp(Y + 1.402 * cr), clamp(Y - 0.344136 * cb - 0.714136 * cr), clamp(Y + 1.772 * cb)};
        for (size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(rgb[c] - samples[(y * 64 + x) * 3 + c]));
      }
    EXPECT_LE(worst, 3);
  }
  EXPECT_TRUE(status.messages().empty());
}

// One file per format: each is taken by its own row of both detectors and
// by no earlier one, and each enable byte takes its rows out.
TEST_F(PdfFront, EveryFormatTakenByItsOwnRow) {
  const std::string cd = "cd '" + *dir_ + "' && ";
  // The resolution is set to 150 dpi so the JFIF row has a known value to find. bare.jpg is the
  // same picture with the JFIF segment removed, hence a JPEG that states no resolution.
  ASSERT_TRUE(run(cd + "/usr/bin/convert -size 40x30 gradient:red-blue ppm:p.ppm && cjpeg -outfile jfif.jpg p.ppm && " +
                  "exiftool -q -overwrite_original -JFIF:ResolutionUnit=inches -JFIF:XResolution=150 " +
                  "-JFIF:YResolution=150 jfif.jpg && exiftool -q -JFIF:all= -o bare.jpg jfif.jpg"));
  ASSERT_TRUE(
      run(cd + "/usr/bin/convert -size 40x30 gradient:red-blue -density 150 -units PixelsPerInch bmp3:a.bmp && " +
          "/usr/bin/convert -size 40x30 gradient:red-blue -density 150 -units PixelsPerInch -depth 8 PNG24:a.png && " +
          "/usr/bin/convert -size 40x30 gradient:red-blue a.gif"));
  Rows rows = bilevel_rows(24, 6);
  std::vector<PageSpec> pages;
  for (int i = 0; i < 4; ++i) pages.push_back(g4_page(24, rows, 4));
  std::map<std::string, Bytes> bytes = {
      {"TIFF II", pages_file(pages)},
      {"TIFF MM", pages_file(pages, true)},
      {"JFIF", file_bytes(path("jfif.jpg"))},
      {"BMP", file_bytes(path("a.bmp"))},
      {"Exif",
       [&] {
         // The Exif APP1 of a 300 dpi primary IFD before the frame of a real
         // stream without JFIF.
         Bytes bare = file_bytes(path("bare.jpg"));
         Bytes f = JpegBytes().soi().segment(0xE1, exif_payload(exif_tiff(ExifLayout()))).b;
         // The first two bytes of the bare stream are its start marker, which the new file already
         // has; a second one in the middle would break the marker sequence.
         f.insert(f.end(), bare.begin() + 2, bare.end());
         return f;
       }()},
      {"JPEG fax", JpegBytes().soi().g3fax(1994, 200).tables().frame_and_scan(8, 8, 1).b},
      {"PNG", file_bytes(path("a.png"))},
      {"Sun raster",
       [] {
         SunSpec sun;  // 3 x 2 at 8 bits, byte-encoded
         sun.type = 2;
         sun.length = 8;
         // Rows are padded to an even length, so 3 pixels take 4 bytes. The first row is stored
         // literally as 1 2 3 and a pad byte. The second begins with 80 02 05, a run of 2 + 1 = 3
         // fives, then its pad byte. Decoded, this is {1, 2, 3}, {5, 5, 5}, as compared further
         // down.
         sun.data = {1, 2, 3, 0, 0x80, 2, 5, 0};
         return sun_bytes(sun);
       }()},
      {"EDMICS MMR", mmr_file(24, rows)},
      {"EDMICS RLC",
       [&] {
         Bytes f = rlc_sane_header(6, 24, 200);
         append(f, rlc_lines(24, rows));
         return f;
       }()},
      {"CALS", cals_file(CalsRecords(24, 6), g4_code(24, rows))},
      {"GIF", file_bytes(path("a.gif"))},
      {"JPEG", file_bytes(path("bare.jpg"))},
  };
  ASSERT_NE(bytes["Exif"][3], 0xE0) << "the Exif file kept a JFIF segment";
  struct Row {
    const char* name;
    // The expected format code, the resolution (0 when the file states none) and the enable byte
    // that governs the row.
    int32_t code, dpi, enable;
    uint32_t pages;
    int32_t code_when_disabled;  // -1: nothing
  };
  // With its byte cleared a file normally ends up recognised by nobody. The Exif file is the
  // exception: it is still a JPEG, so the general JPEG row takes it as code 1.
  const std::vector<Row> table = {
      {"TIFF II", 0, 200, RstFormatEnables::tiff, 4, -1},
      {"TIFF MM", 0, 200, RstFormatEnables::tiff, 4, -1},
      {"PDF", 12, 300, RstFormatEnables::pdf, 5, -1},
      {"JFIF", 1, 150, RstFormatEnables::jpeg, 1, -1},
      {"BMP", 4, 150, RstFormatEnables::bmp, 1, -1},
      {"Exif", 9, 300, RstFormatEnables::exif, 1, 1},
      {"JPEG fax", 2, 200, RstFormatEnables::jpeg, 1, -1},
      {"PNG", 6, 150, RstFormatEnables::png, 1, -1},
      {"Sun raster", 3, 0, RstFormatEnables::sun_raster, 1, -1},
      {"EDMICS MMR", 8, 300, RstFormatEnables::edmics_mmr, 1, -1},
      {"EDMICS RLC", 13, 200, RstFormatEnables::edmics_rlc, 1, -1},
      {"CALS", 5, 200, RstFormatEnables::cals, 1, -1},
      {"GIF", 7, 0, RstFormatEnables::gif, 1, -1},
      {"JPEG", 1, 0, RstFormatEnables::jpeg, 1, -1},
  };
  for (const Row& r : table) {
    SCOPED_TRACE(r.name);
    FileInputStorage file;
    std::unique_ptr<ByteArrayInputStorage> memory;
    InputStorage* in;
    // The PDF is opened from disk because the PDF reader refuses memory storage, as
    // RefusedSilently checks. The other formats are read from memory.
    if (std::string(r.name) == "PDF") {
      ASSERT_TRUE(file.open(path("five.pdf")));
      in = &file;
    } else {
      const Bytes& b = bytes[r.name];
      ASSERT_FALSE(b.empty());
      memory = std::make_unique<ByteArrayInputStorage>(b.data(), int32_t(b.size()));
      in = memory.get();
    }
    {
      std::unique_ptr<RstImageInfo> info(RstImageInfo::create(in, 1));
      ASSERT_TRUE(info);
      EXPECT_EQ(info->format.code, r.code);
      EXPECT_EQ(info->x_resolution, r.dpi);
      EXPECT_EQ(info->y_resolution, r.dpi);
      EXPECT_EQ(info->page_count(), r.pages);
      if (r.code == 3) {
        EXPECT_EQ(info->data_form, RstDataForm::byte_encode);
      }
      RstOwner<RstRead> reader(RstReadRaster::create(in, 1));
      ASSERT_TRUE(reader);
      RstHeader h(reader.get());
      EXPECT_EQ(h.width, info->width);
      Rows lines = read_lines(reader.get());
      EXPECT_EQ(lines.size(), size_t(info->height));
      // The lines against the source: the bilevel rows written, or the
      // peer's decode of an RGB file.
      const std::string name = r.name;
      if (name == "TIFF II" || name == "TIFF MM" || name == "EDMICS MMR" || name == "EDMICS RLC" || name == "CALS") {
        EXPECT_TRUE(lines == rows) << "data form " << h.data_form << " bits " << h.bits_per_sample;
      } else if (name == "PNG" || name == "BMP") {
        Bytes peer =
            command_output("/usr/bin/convert '" + path(name == "PNG" ? "a.png" : "a.bmp") + "' -depth 8 rgb:-");
        Bytes ours;
        // Each line is cut to 40 pixels of 3 bytes, so padding at the end of a row doesn't enter
        // the comparison with the peer's tightly packed output.
        for (const auto& l : lines) ours.insert(ours.end(), l.begin(), l.begin() + 40 * 3);
        EXPECT_TRUE(ours == peer) << h.samples_per_pixel << " " << h.bits_per_sample;
      } else if (name == "GIF") {
        // Indices through the reader's colour map.
        Bytes peer = command_output("/usr/bin/convert '" + path("a.gif") + "' -depth 8 rgb:-");
        // An ASSERT and not an EXPECT, because the loop below dereferences the colour map and
        // takes one byte as one index.
        ASSERT_TRUE(h.colormap && h.bits_per_sample == 8 && h.samples_per_pixel == 1);
        Bytes ours;
        for (const auto& l : lines)
          for (int x = 0; x < 40; ++x) {
            // The map holds three bytes per entry, so index 5 has its red, green and blue at 15,
            // 16 and 17.
            const uint8_t* c = h.colormap->data() + 3 * size_t(l[size_t(x)]);
            ours.insert(ours.end(), c, c + 3);
          }
        EXPECT_TRUE(ours == peer);
      } else if (name == "JFIF" || name == "JPEG" || name == "Exif") {
        // YCbCr as JFIF converts it, within the decoder's tolerance of djpeg.
        Bytes ppm = command_output("djpeg -nosmooth -pnm '" + path(name == "JFIF" ? "jfif.jpg" : "bare.jpg") + "'");
        // Checked before the pointer is formed: with a shorter output, such as that of a failed
        // djpeg, it would point before the start of the buffer.
        ASSERT_GE(ppm.size(), size_t(40 * 30 * 3));
        const uint8_t* peer = ppm.data() + ppm.size() - 40 * 30 * 3;
        auto clamp = [](double v) {
          return v < 0 ? 0 : v > 255 ? 255 : int(v + 0.5);  // NOLINT(bugprone-incorrect-roundings): v >= 0 there
        };
        int worst = 0;
        for (size_t y = 0; y < lines.size() && y < 30; ++y)
          for (size_t x = 0; x < 40; ++x) {
            double Y = lines[y][3 * x], cb = lines[y][3 * x + 1] - 128.0, cr = lines[y][3 * x + 2] - 128.0;
            const int rgb[3] = {clamp(Y + 1.402 * cr), clamp(Y - 0.344136 * cb - 0.714136 * cr), clamp(Y + 1.772 * cb)};
            for (size_t c = 0; c < 3; ++c) worst = std::max(worst, std::abs(rgb[c] - peer[(y * 40 + x) * 3 + c]));
          }
        EXPECT_LE(worst, 3);
      } else if (name == "Sun raster") {
        EXPECT_TRUE(lines == (Rows{{1, 2, 3}, {5, 5, 5}}));
      }
    }
    // Page 2: only files of more pages have one; elsewhere the description
    // and the reader refuse it.
    in->seek(0);
    std::unique_ptr<RstImageInfo> second(RstImageInfo::create(in, 2));
    EXPECT_EQ(bool(second), r.pages > 1);
    RstOwner<RstRead> second_reader(RstReadRaster::create(in, 2));
    EXPECT_EQ(bool(second_reader), r.pages > 1);
    second_reader.reset();
    // Its enable byte cleared, the file leaves its row.
    set_enable(r.enable, 0);
    in->seek(0);
    std::unique_ptr<RstImageInfo> off(RstImageInfo::create(in, 1));
    EXPECT_EQ(off ? off->format.code : -1, r.code_when_disabled);
    // Several rows share one byte (JFIF, JPEG fax and JPEG use the same), so leaving it cleared
    // would make later rows fail.
    set_enable(r.enable, 1);
    // Mid-file: described from 0 and left there; read from the position.
    in->seek(5);
    std::unique_ptr<RstImageInfo> mid(RstImageInfo::create(in, 1));
    ASSERT_TRUE(mid);
    EXPECT_EQ(mid->format.code, r.code);
    EXPECT_EQ(in->tell(), 5);
    RstOwner<RstRead> mid_reader(RstReadRaster::create(in, 1));
    // Code 12 is PDF, the one row for which no refusal from position 5 is demanded.
    if (r.code != 12) {
      EXPECT_FALSE(mid_reader);
    }
    EXPECT_EQ(in->tell(), 5);
  }
  // Only the mid-file readers were refused, each with -12, and the second
  // pages of one-page files, each with -206.
  for (const RstReport& e : status.errors())
    EXPECT_TRUE(e == (RstReport{-12, "RstReadRaster::create()"}) || e.code == -206) << e.code << " " << e.where;
  status.clear();
  // Random bytes and files of 0 to 3 bytes.
  std::mt19937 random(87);
  // The short ones begin as each format's magic does, so every probe meets a
  // file that ends inside its signature.
  std::vector<Bytes> junk = {{0},
                             {0xFF},
                             {0x12, 0x34},
                             {0xFF, 0xD8},
                             {0xFF, 0xD8, 0xFF},
                             {'B', 'M'},
                             {'B', 'M', 0x36},
                             {'I', 'I', 42},
                             {'M', 'M', 0},
                             {0x89, 'P', 'N'},
                             {'G', 'I', 'F'},
                             {'%', 'P', 'D'},
                             {0x59, 0xA6, 0x6A},
                             {'s', 'r', 'c'},
                             Bytes(300)};
  // Fills the last entry, the one of 300 bytes. The generator has a fixed seed, so the same bytes
  // come up in each run and a failure can be repeated.
  for (uint8_t& b : junk.back()) b = uint8_t(random());
  for (const Bytes& j : junk) {
    // The entry holding a single 0 stands for the empty file: its size is passed as 0 while the
    // data pointer stays valid.
    ByteArrayInputStorage in(j.data(), int32_t(j.size() == 1 && j[0] == 0 ? 0 : j.size()));
    EXPECT_FALSE(RstImageInfo::create(&in, 1));
    // Describing an unknown file is silent, whereas creating a reader for it reports -12. Checking
    // before the second call keeps the two apart.
    EXPECT_TRUE(status.messages().empty());
    EXPECT_FALSE(RstReadRaster::create(&in, 1));
    EXPECT_EQ(status.errors(), (std::vector<RstReport>{{-12, "RstReadRaster::create()"}}));
    status.clear();
  }
}

}  // namespace

// A page whose JPEG is CMYK shows as pdftoppm shows it: YCCK (ImageMagick)
// and plain CMYK (Ghostscript), inverted by img2pdf's Decode array as Adobe's
// files are, or placed as they are without one. An ICC-based CMYK image reads
// as its DeviceCMYK twin (the profile is not applied). A Decode array of other
// ranges, CMYK data that is no JPEG and a JPEG that is not CMYK are refused by
// name.
TEST_F(PdfFront, CmykJpegPagesShowAsPdftoppmShowsThem) {
  PK_NEED_PEER_TOOLS("pdftoppm", "gs");
  auto text_of = [](const std::string& name) {
    std::vector<uint8_t> b = file_bytes(path(name));
    return std::string(b.begin(), b.end());
  };
  // The dictionary states the CMYK colour space but has no Decode array, so the files saved from
  // it show the JPEG's samples without inversion by the PDF.
  const std::string cmyk = "/Width 64 /Height 48 /BitsPerComponent 8 /ColorSpace /DeviceCMYK /Filter /DCTDecode";
  ASSERT_TRUE(save("ycck_raw.pdf", images_pdf({{cmyk, text_of("cmyk_ycck.jpg")}}, "64 48")));
  ASSERT_TRUE(save("adobe_raw.pdf", images_pdf({{cmyk, text_of("cmyk_adobe.jpg")}}, "64 48")));
  for (const char* pdf : {"cmyk_ycck.pdf", "cmyk_adobe.pdf", "ycck_raw.pdf", "adobe_raw.pdf"}) {
    SCOPED_TRACE(pdf);
    std::string said;
    ASSERT_EQ(decode_page(pdf, "ours.ppm", said), 0) << said;
    const Pnm ours = parse_pnm(file_bytes(path("ours.ppm")));
    ASSERT_EQ(ours.type, 6);
    // The peer is scaled to the size of our own output, so pixels can be compared one to one
    // whatever resolution the page was composed at.
    ASSERT_TRUE(run("pdftoppm -singlefile -scale-to-x " + std::to_string(ours.width) + " -scale-to-y " +
                    std::to_string(ours.height) + " '" + path(pdf) + "' '" + path("peer") + "'"));
    const Pnm peer = parse_pnm(file_bytes(path("peer.ppm")));
    ASSERT_EQ(peer.rows.size(), ours.rows.size());
    double squares = 0, samples = 0;
    int largest = 0;
    for (size_t y = 0; y < ours.rows.size(); ++y) {
      // Has to stop the test, since the loop below indexes the peer's row by the length of ours.
      ASSERT_EQ(peer.rows[y].size(), ours.rows[y].size());
      for (size_t i = 0; i < ours.rows[y].size(); ++i) {
        const int d = std::abs(int(ours.rows[y][i]) - int(peer.rows[y][i]));
        largest = std::max(largest, d);
        squares += double(d) * d;
        ++samples;
      }
    }
    // Equal pictures would divide by zero, so they are given 99 dB. The bound of 35 dB used below
    // allows a mean squared difference of about 20.6, or roughly 4.5 levels per sample; the limit
    // on the largest difference catches a few bad pixels that the mean would hide.
    const double psnr = squares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * samples / squares);
    std::printf("%s against pdftoppm: PSNR %.2f dB, largest difference %d\n", pdf, psnr, largest);
    EXPECT_GE(psnr, 35.0);
    EXPECT_LE(largest, 16);
  }
  std::string said;
  ASSERT_EQ(decode_page("cmyk_adobe.pdf", "plain.ppm", said), 0) << said;
  ASSERT_EQ(decode_page("cmyk_icc.pdf", "icc.ppm", said), 0) << said;
  EXPECT_EQ(file_bytes(path("icc.ppm")), file_bytes(path("plain.ppm")));

  // Each of these is a well-formed page that differs in one point: the last ink's Decode range
  // ends at 0.5, the samples are stored raw (2 pixels of 4 bytes), or the JPEG has three
  // components where the dictionary says four.
  const struct {
    const char* name;
    std::string pdf;
    const char* said;
  } refused[] = {
      {"Decode of other ranges",
       images_pdf({{cmyk + " /Decode [0 1 0 1 0 1 0 0.5]", text_of("cmyk_adobe.jpg")}}, "64 48"),
       "error -50: RstReadPDFToMRCCanvasImpl::initiate() - Decode array of a CMYK image not read"},
      {"CMYK samples stored",
       images_pdf({{"/Width 2 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceCMYK", std::string(8, '\x40')}}),
       "error -50: RstReadPDFToMRCCanvasImpl::initiate() - CMYK colour space not read"},
      {"an RGB JPEG said to be CMYK", images_pdf({{cmyk, text_of("g.jpg")}}, "64 48"),
       "error -14: RstReadRasterTolvane::init() - a frame of 3 components as CMYK is not read"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(save("refused.pdf", c.pdf));
    // Removed beforehand so that no output of an earlier row is left under this name.
    std::remove(path("refused.ppm").c_str());
    EXPECT_EQ(decode_page("refused.pdf", "refused.ppm", said), 2);
    // The newline is part of the search, so the message must end there; a longer text that merely
    // begins the same way would not match.
    EXPECT_NE(said.find(std::string(c.said) + "\n"), std::string::npos) << said;
  }
}
