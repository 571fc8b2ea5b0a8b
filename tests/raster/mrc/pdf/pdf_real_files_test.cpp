// Real files made in the test run: img2pdf of JPEG pages with every
// information entry, tiff2pdf of multi-page G4 TIFFs, each rewritten by qpdf
// (object streams generated or disabled, QDF, linearized) and with an
// incremental update appended. The page count, version and information
// strings must equal what pdfinfo prints, and every stream object must decode
// to what qpdf gives; files qpdf encrypts are refused with 14.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "pdf_session.h"
#include "pdf_writer.h"
#include "raster/mrc/pdf/pdf_core.h"
#include "raster/mrc/pdf/pdf_error.h"
#include "raster/mrc/pdf/pdf_xref.h"
#include "support/peer_tool.h"
#include "tests/support/made_once.h"
#include "tests/support/program_run.h"

using namespace pdf_test;

namespace {

std::string run(const std::string& command, int* status = nullptr) {
  std::string out;
  if (std::FILE* p = pk::test::Popen(command.c_str())) {
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    int st = pk::test::Pclose(p);
    if (status) *status = st;
  }
  return out;
}

std::string read_file(const std::string& path) {
  std::string out;
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    char buf[65536];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) out.append(buf, n);
    std::fclose(f);
  }
  return out;
}

const char* const kKeys[] = {"Title",   "Author",   "Subject",      "Keywords",
                             "Creator", "Producer", "CreationDate", "ModDate"};

// pdfinfo's lines "Key:   value".
std::map<std::string, std::string> pdfinfo_lines(const std::string& text) {
  std::map<std::string, std::string> out;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    size_t colon = line.find(':');
    if (colon != std::string::npos) {
      size_t v = line.find_first_not_of(' ', colon + 1);
      out[line.substr(0, colon)] = v == std::string::npos ? "" : line.substr(v);
    }
    at = end + 1;
  }
  return out;
}

// The file with an incremental update replacing its information dictionary,
// written to `out`; `trailer` is qpdf's trailer of the file.
void with_update(const std::string& path, const std::string& trailer, const std::string& out) {
  std::string bytes = read_file(path);
  std::smatch m;
  std::regex size_re("/Size ([0-9]+)"), root_re("/Root ([0-9]+) ([0-9]+) R");
  int size = std::regex_search(trailer, m, size_re) ? std::stoi(m[1]) : 0;
  std::string root = std::regex_search(trailer, m, root_re) ? m[1].str() + " " + m[2].str() + " R" : "";
  int64_t last = std::stoll(bytes.substr(bytes.rfind("startxref") + 9));
  PdfWriter w(bytes, last, size);
  int info = w.add("<< /Title (Updated title) /Author (Updater) /Producer (pdf_test writer) /ModDate (D:20261211) >>");
  w.xref_table(" /Root " + root + " /Info " + std::to_string(info) + " 0 R");
  w.save(out);
}

// Runs the commands side by side in `folder` as jobs of one script, each
// with its output to the file given beside it and its exit status to that
// file's name with ".status" appended.
void run_side_by_side(const std::vector<std::pair<std::string, std::string>>& jobs, const std::string& folder,
                      const std::string& script) {
  std::string text = "cd '" + folder + "' || exit 1\n";
  for (const auto& [command, out] : jobs)
    text += "(" + command + " >'" + out + "' 2>/dev/null; echo $? >'" + out + ".status') &\n";
  text += "wait\n";
  if (std::FILE* f = std::fopen((folder + "/" + script).c_str(), "wb")) {
    std::fputs(text.c_str(), f);
    std::fclose(f);
  }
  run("sh '" + folder + "/" + script + "'");
}

// qpdf's data of each stream of the file, one file a stream named
// <prefix>-<object number>, through its JSON dump: decoded where a general
// filter (Flate, LZW, the ASCII ones, predictors) does it, kept as stored
// where the data is an image (DCT, CCITT), as --show-object gives it with
// --filtered-stream-data or --raw-stream-data. qpdf writes no data for a
// stream it does not show (a cross-reference stream).
std::string qpdf_streams(const std::string& path, const std::string& prefix) {
  return "qpdf --json=2 --json-key=qpdf --json-stream-data=file --json-stream-prefix='" + prefix +
         "' --decode-level=generalized '" + path + "'";
}

// The files and the peers' listings of each, side by side in one folder
// kept between runs (pk::test::MadeOnce) under `name`, made again when a
// file's bytes change: pdfinfo, the cross-reference listing and qpdf's data
// of every stream. Empty with `error` set when they could not be made.
std::string listed(const std::string& name, const std::vector<std::string>& paths, std::string* error) {
  std::vector<std::pair<std::string, std::string>> listings;
  std::string recipe;
  for (const std::string& path : paths) {
    const std::string file = std::filesystem::path(path).filename().string();
    listings.push_back({"pdfinfo -rawdates '" + file + "'", file + ".info"});
    listings.push_back({"qpdf --show-xref '" + file + "'", file + ".xref"});
    listings.push_back({qpdf_streams(file, file + ".stream"), file + ".json"});
    recipe += file + "\n" + read_file(path) + "\n";
  }
  for (const auto& [command, out] : listings) recipe += command + "\n";
  return pk::test::MadeOnce(
      PK_MADE_ONCE_DIR, name, recipe,
      [&](const std::string& folder, std::string* why) {
        std::error_code ec;
        for (const std::string& path : paths)
          if (!std::filesystem::copy_file(path, folder + "/" + std::filesystem::path(path).filename().string(), ec)) {
            *why = "cannot copy " + path + ": " + ec.message();
            return false;
          }
        run_side_by_side(listings, folder, "listings.sh");
        for (const auto& [command, out] : listings)
          if (read_file(folder + "/" + out + ".status") != "0\n") {
            *why = command + " failed";
            return false;
          }
        return true;
      },
      error);
}

// Reads each document of the folder `listed` made; then resolves every
// object qpdf lists and compares the decoded data of each stream with
// qpdf's.
void check_files(const std::string& folder, const std::vector<std::string>& files) {
  struct Stream {
    size_t file;
    int object;
    std::string data;
  };
  std::vector<std::string> paths;
  for (const std::string& file : files) paths.push_back(folder + "/" + std::filesystem::path(file).filename().string());
  std::vector<Stream> streams;
  for (size_t i = 0; i < paths.size(); ++i) {
    const std::string& path = paths[i];
    SCOPED_TRACE(path);
    std::map<std::string, std::string> info = pdfinfo_lines(read_file(path + ".info"));
    ASSERT_TRUE(info.count("Pages")) << "pdfinfo cannot read it";
    PdfSession session(read_file(path), "real.pdf");
    ASSERT_EQ(session.begin, 0);
    PdfDocInfo doc{};
    ASSERT_EQ(pdf_core_read_document(&doc), 0);
    EXPECT_EQ(doc.page_count, std::stoi(info["Pages"]));
    std::string version = info["PDF version"];
    EXPECT_EQ(doc.version, (version[0] - '0') * 10 + (version[2] - '0'));
    const char* values[] = {doc.title,   doc.author,   doc.subject,       doc.keywords,
                            doc.creator, doc.producer, doc.creation_date, doc.mod_date};
    for (int k = 0; k < 8; ++k) {
      if (info.count(kKeys[k])) {
        ASSERT_NE(values[k], nullptr) << kKeys[k];
        EXPECT_EQ(values[k], info[kKeys[k]]) << kKeys[k];
      } else {
        EXPECT_EQ(values[k], nullptr) << kKeys[k];
      }
    }
    std::string xref = read_file(path + ".xref");
    std::regex line_re("([0-9]+)/0: ");
    for (std::sregex_iterator it(xref.begin(), xref.end(), line_re), end; it != end; ++it) {
      int n = std::stoi((*it)[1]);
      bool is_stream = false;
      std::string data;
      ASSERT_EQ(pdf_core_run([&] {
                  PdfValue ref = *pdf_new_reference(n, 0);
                  PdfValue* v = pdf_resolve(&ref);
                  if (v->kind != PdfKind::stream) return;
                  is_stream = true;
                  uint8_t buf[4096];
                  for (int32_t k; (k = pdf_stream_read(v->stream, buf, sizeof buf)) > 0;)
                    data.append(reinterpret_cast<char*>(buf), size_t(k));
                  pdf_stream_close(v->stream);
                }),
                0)
          << "object " << n;
      if (is_stream) streams.push_back({i, n, std::move(data)});
    }
  }
  // Image data is not decoded by the reader: it is compared as stored.
  std::vector<int> compared(paths.size());
  for (const Stream& s : streams) {
    SCOPED_TRACE(paths[s.file]);
    ASSERT_EQ(read_file(paths[s.file] + ".json.status"), "0\n") << "qpdf cannot dump it";
    const std::string shown = paths[s.file] + ".stream-" + std::to_string(s.object);
    if (!std::filesystem::exists(shown)) continue;
    EXPECT_EQ(s.data, read_file(shown)) << "object " << s.object;
    ++compared[s.file];
  }
  for (size_t i = 0; i < paths.size(); ++i) EXPECT_GT(compared[i], 0) << paths[i];
}

class PdfRealFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"img2pdf", "tiff2pdf", "qpdf", "pdfinfo", "convert"}) {
      PK_NEED_PEER_TOOLS(tool);
    }
    dir = temp_path("real_files");
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  // The file `commands` write as base.pdf in an empty folder, its rewrites
  // by qpdf, and each of those with an update appended by the test writer;
  // the peer-made ones kept between runs (pk::test::MadeOnce) under `name`.
  std::vector<std::string> variants(const std::string& name, const std::string& commands) {
    const char* options[] = {"--object-streams=generate", "--object-streams=disable", "--qdf", "--linearize"};
    std::vector<std::string> files = {"base.pdf"};
    std::string recipe = commands + "\n";
    for (const char* o : options) {
      std::string file = std::string("base.") + (o + 2) + ".pdf";
      std::replace(file.begin(), file.end(), '=', '-');
      files.push_back(file);
      recipe += std::string(o) + " " + file + "\n";
    }
    std::string error;
    const std::string made = pk::test::MadeOnce(
        PK_MADE_ONCE_DIR, name, recipe,
        [&](const std::string& folder, std::string* why) {
          int status = 0;
          const std::string said = run("cd '" + folder + "' && " + commands + " 2>&1", &status);
          for (size_t i = 0; status == 0 && i < std::size(options); ++i) {
            run(std::string("qpdf ") + options[i] + " '" + folder + "/base.pdf' '" + folder + "/" + files[i + 1] +
                    "' 2>&1",
                &status);
            if (status != 0) *why = std::string("qpdf ") + options[i] + " failed";
          }
          // qpdf's trailer of each file, for the update appended to it.
          for (size_t i = 0; status == 0 && i < files.size(); ++i) {
            const std::string path = folder + "/" + files[i];
            run("qpdf --show-object=trailer '" + path + "' > '" + path + ".trailer'", &status);
            if (status != 0) *why = "qpdf cannot show the trailer of " + files[i];
          }
          if (status != 0 && why->empty()) *why = "the peer tools could not make base.pdf: " + said;
          return status == 0;
        },
        &error);
    EXPECT_FALSE(made.empty()) << error;
    if (made.empty()) return {};
    std::vector<std::string> out;
    for (const std::string& file : files) out.push_back(made + "/" + file);
    for (const std::string& file : files)
      with_update(made + "/" + file, read_file(made + "/" + file + ".trailer"), dir + "/" + file + ".updated.pdf");
    for (const std::string& file : files) out.push_back(dir + "/" + file + ".updated.pdf");
    return out;
  }
  // The variants of the file checked against the peers' listings of them.
  void check_variants(const std::string& name, const std::string& commands) {
    const std::vector<std::string> files = variants(name, commands);
    ASSERT_FALSE(files.empty());
    std::string error;
    const std::string folder = listed(name + "_listings", files, &error);
    ASSERT_FALSE(folder.empty()) << error;
    check_files(folder, files);
  }
  std::string dir;
};

}  // namespace

TEST_F(PdfRealFilesTest, Img2pdfOfJpegPages) {
  check_variants("pdf_real_img2pdf",
                 "convert -size 64x48 gradient:red-blue a.jpg && convert -size 40x40 xc:green b.jpg && img2pdf "
                 "--title 'A title' --author 'An author' --subject 'The subject' --keywords 'k1, k2' --creator "
                 "'The creator' --producer 'The producer' a.jpg b.jpg a.jpg -o base.pdf");
}

TEST_F(PdfRealFilesTest, Tiff2pdfOfG4Pages) {
  check_variants("pdf_real_tiff2pdf",
                 "convert -size 300x200 xc:white -fill black -draw 'rectangle 10,10 100,100' p1.tif && convert "
                 "-size 200x300 xc:white -fill black -draw 'circle 100,100 100,150' p2.tif && convert p1.tif p2.tif "
                 "p1.tif -alpha off -threshold 50% -compress Group4 g4.tif && tiff2pdf -o base.pdf g4.tif");
}

TEST_F(PdfRealFilesTest, EncryptedFilesAreRefused) {
  const char* encryptions[] = {"--encrypt u o 256 --", "--allow-weak-crypto --encrypt u o 128 --",
                               "--allow-weak-crypto --encrypt '' '' 40 --"};
  std::string commands = "convert -size 16x16 xc:red a.jpg && img2pdf a.jpg -o plain.pdf";
  for (size_t i = 0; i < std::size(encryptions); ++i)
    commands += std::string(" && qpdf ") + encryptions[i] + " plain.pdf enc" + std::to_string(i) + ".pdf";
  std::string error;
  const std::string made = pk::test::MadeOnce(
      PK_MADE_ONCE_DIR, "pdf_real_encrypted", commands,
      [&](const std::string& folder, std::string* why) {
        int status = 0;
        const std::string said = run("cd '" + folder + "' && " + commands + " 2>&1", &status);
        if (status != 0) *why = "the peer tools could not make the encrypted files: " + said;
        return status == 0;
      },
      &error);
  ASSERT_FALSE(made.empty()) << error;
  for (size_t i = 0; i < std::size(encryptions); ++i) {
    const char* e = encryptions[i];
    PdfSession session(read_file(made + "/enc" + std::to_string(i) + ".pdf"), "encrypted.pdf");
    ASSERT_EQ(session.begin, 0);
    PdfDocInfo doc{};
    EXPECT_EQ(pdf_core_read_document(&doc), PdfError::damaged) << e;
  }
}
