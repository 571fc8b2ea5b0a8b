// The host document fuzz entry, and the fixed-budget run of it in the test
// program: random bytes and mutations of documents with images, and their
// text laid out as a line shows it.
#include "document_fuzz_target.h"

#include <cstring>
#include <fstream>
#include <vector>

#include "host/document.h"
#include "host/pnm_image.h"
#include "host/text_order.h"
#include "host/text_utf.h"
#include "platform/win/base/win_seams.h"

namespace {

// Runs one input through the host's image reader, text ordering and document parser, and traps
// when their results contradict each other or when global blocks or handles are left over. An
// input is document text, a zero byte, then the image that the text may name as f.pnm. Parsing
// from memory and scanning from a file must agree on verdict, error and statements. PK_LIBFUZZER
// decides who supplies the inputs: libFuzzer, or a test with a fixed random seed.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

}  // namespace

int document_fuzz_one(const uint8_t* data, size_t size, const std::string& folder) {
  // The size is tested first because an empty input may come with a null pointer. "ab", zero, "cd"
  // splits into the text "ab" and the image "cd"; without a zero byte all of it is text and the
  // image is empty.
  const auto* end = static_cast<const uint8_t*>(size ? std::memchr(data, 0, size) : nullptr);
  size_t textSize = end ? size_t(end - data) : size;
  std::string text(reinterpret_cast<const char*>(data), textSize);
  std::string image = textSize < size
                          ? std::string(reinterpret_cast<const char*>(data) + textSize + 1, size - textSize - 1)
                          : std::string();
  {
    // The inner block closes the stream, so the image is complete on disk before the parser may
    // open it.
    std::ofstream f(folder + "/f.pnm", std::ios::binary | std::ios::trunc);
    f.write(image.data(), std::streamsize(image.size()));
  }
  const SIZE_T blocks = pk::seams::GlobalLiveBlocks();
  const SIZE_T handles = pk::seams::LiveHandles();
  std::string error;
  std::shared_ptr<pkhost::Bitmap> bitmap = pkhost::ReadPnm(image, &error);
  // Exactly one of the two must come back: a bitmap with no error, or an error with no bitmap.
  Check(bitmap ? error.empty() : !error.empty());
  if (bitmap) Check(bitmap->bits.size() == bitmap->stride() * size_t(bitmap->height));
  // The text as a line shows it: characters reordered, joined or left out,
  // never added.
  const std::u16string line = pkhost::Utf8ToUtf16(text);
  Check(pkhost::DisplayOrder(line).size() <= line.size());
  pkhost::Document doc;
  error.clear();
  bool parsed = pkhost::ParseDocument(text, "doc", folder, &doc, &error);
  // Rejecting a document is a valid outcome, but the message must begin with the name that was
  // passed in.
  Check(parsed || error.rfind("doc:", 0) == 0);
  // The same text read from a file, checked and then read again statement
  // by statement, gives the same verdict and the same statements.
  {
    // The unnamed stream is closed at the end of this statement, before the scan opens the file.
    std::ofstream(folder + "/doc.txt", std::ios::binary | std::ios::trunc) << text;
    pkhost::Document scanned;
    std::string why;
    const bool scannedOk =
        pkhost::ScanDocumentFile(folder + "/doc.txt", size_t(16) << 20, "doc", folder, &scanned, &why);
    // The scan only checks and stores no statements; they are read again from the file below. The
    // same name "doc" is passed both times so that the error texts can be equal.
    Check(scannedOk == parsed && why == error && scanned.statements.empty());
    size_t n = 0;
    bool same = true;
    if (scannedOk)
      Check(pkhost::ForEachStatement(scanned, [&](const pkhost::Statement& st) {
        // The test of n comes before the indexing, so a surplus statement counts as a difference
        // and is not read past the end. Returning true lets the walk go on, so n ends as the full
        // count.
        same = same && n < doc.statements.size() && st.line == doc.statements[n].line &&
               st.kind == doc.statements[n].kind && st.nums == doc.statements[n].nums;
        ++n;
        return true;
      }));
    Check(!scannedOk || (same && n == doc.statements.size()));
  }
  Check(pk::seams::GlobalLiveBlocks() == blocks);
  Check(pk::seams::LiveHandles() == handles);
  return parsed;
}

#ifdef PK_LIBFUZZER
namespace {
std::string g_folder;
}
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_folder = pk::seams::UseTemporaryMachineRoot();
  return 0;
}
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  document_fuzz_one(data, size, g_folder);
  return 0;
}
#else
#include <gtest/gtest.h>

#include <random>

namespace {

// Builds the layout that document_fuzz_one takes apart. The document itself must hold no zero
// byte, or it would be cut there.
std::vector<uint8_t> Input(const std::string& document, const std::string& image) {
  std::vector<uint8_t> v(document.begin(), document.end());
  v.push_back(0);
  v.insert(v.end(), image.begin(), image.end());
  return v;
}

TEST(DocumentFuzz, FixedBudgetRunsClean) {
  std::string folder = pk::seams::UseTemporaryMachineRoot();
  // The rasters fit their headers: 2 x 2 pixels of 3 bytes make 12, and 9 one-bit pixels fill 2
  // bytes a row, so two rows make 4.
  const std::vector<uint8_t> seeds[] = {
      Input("document \"Fuzz\"\nunit mm\npen 0.5 #102030 dash\nbrush hatch cross #FF0000 #00FF00\n"
            "rect 10 10 50 40\nfont sans 12 bold angle 30\ntext 5 5 \"Hello\"\n"
            "path winding move 1 1 line 9 1 bezier 9 9 5 12 1 9 close strokefill\n"
            "image 20 20 30 20 \"f.pnm\"\nclip 0 0 100 100\nrop 0xCCCC\nescape 4097 in 0102 out 8\n"
            "page\nresetdc set 14=600\npolygon alternate 0 0 10 0 5 8\nabort\n",
            std::string("P6 2 2 255\n") + std::string(12, '\x7F')),
      Input("image 0 0 4 4 \"f.pnm\"\n", "P2 2 2 65535\n1 2\n65535 0\n"),
      Input("image 0 0 9 9 \"f.pnm\"\n", std::string("P4 9 2\n") + std::string(4, '\xA5')),
  };
  // The seeds must parse, or the edits below would start from documents that are already rejected.
  for (const auto& seed : seeds) EXPECT_EQ(document_fuzz_one(seed.data(), seed.size(), folder), 1);
  // A constant seed gives the same inputs in each run, so a failure can be repeated.
  std::mt19937 rng(4107);
  for (int iter = 0; iter < 2000; ++iter) {
    std::vector<uint8_t> input;
    // Every fifth input is random, 0 to 199 bytes long, with about two thirds of its bytes drawn
    // from the printable range. The others are a seed with one to six edits.
    if (iter % 5 == 0) {
      input.resize(rng() % 200);
      for (auto& v : input) v = static_cast<uint8_t>(rng() % 3 ? ' ' + rng() % 95 : rng());
    } else {
      input = seeds[static_cast<size_t>(iter) % 3];
      int edits = 1 + static_cast<int>(rng() % 6);
      for (int e = 0; e < edits; ++e) {
        size_t at = rng() % input.size();
        switch (rng() % 4) {
          case 0: input[at] = static_cast<uint8_t>('0' + rng() % 10); break;
          case 1: input[at] = static_cast<uint8_t>(rng()); break;
          case 2: input.insert(input.begin() + at, static_cast<uint8_t>(rng() % 2 ? '9' : '\n')); break;
          // Cutting keeps at least one byte, so the remainder by input.size() never divides by
          // zero on the next edit.
          default: input.resize(at + 1); break;
        }
      }
    }
    document_fuzz_one(input.data(), input.size(), folder);
  }
}

}  // namespace
#endif
