// The test PDF writer.
#include "pdf_writer.h"

#include <algorithm>
#include <cstdio>
#include <fstream>

#include "pdf_encoders.h"

namespace pdf_test {

namespace {

// Builds PDF files for the tests as one growing string and keeps the offsets needed to index them.
// Adding an object records where it starts and queues its number; each of the three
// cross-reference writers then lists the queued numbers, links to the section before it and
// empties the queue, so objects added later form an incremental update. Objects packed into an
// object stream are recorded by container and index instead of an offset. A FilterSpec supplies
// both the dictionary entries and the matching encoding.
int parm(const FilterSpec& f, const std::string& key, int fallback) {
  for (const auto& [k, v] : f.parms) {
    if (k == key) return v;
  }
  return fallback;
}

}  // namespace

// The text starts with a blank so that it can be appended to other entries. Without a filter name
// the parameters are dropped as well.
std::string FilterSpec::entries() const {
  if (name.empty()) return "";
  std::string s = as_array ? " /Filter [/" + name + "]" : " /Filter /" + name;
  if (!parms.empty()) {
    s += " /DecodeParms <<";
    for (const auto& [k, v] : parms) s += " /" + k + " " + std::to_string(v);
    s += " >>";
  }
  return s;
}

// Prediction comes before compression because a reader undoes the two in the opposite order. An
// unknown or empty name returns the data without compression.
std::string FilterSpec::encode(const std::string& data) const {
  std::string d = data;
  int predictor = parm(*this, "Predictor", 1);
  int colors = parm(*this, "Colors", 1), bits = parm(*this, "BitsPerComponent", 8);
  int columns = parm(*this, "Columns", 1);
  // Rounds the row up to whole bytes: 10 columns of one bit give (10 + 7) / 8 = 2.
  int row = (bits * colors * columns + 7) / 8;
  if (predictor == 2) d = tiff_predict(d, row, colors);
  // Predictors 10 to 14 become the row tags 0 to 4; 15 passes -1 in place of one fixed tag.
  if (predictor >= 10)
    d = png_predict(d, row, std::max(1, (colors * bits + 7) / 8), predictor == 15 ? -1 : predictor - 10);
  if (name == "ASCIIHexDecode") return hex_encode(d);
  if (name == "ASCII85Decode") return ascii85_encode(d);
  if (name == "RunLengthDecode") return run_length_encode(d);
  if (name == "LZWDecode") return lzw_encode(d);
  if (name == "FlateDecode") return flate_encode(d);
  return d;
}

PdfWriter::PdfWriter(const std::string& header) : out_(header) {}

// Putting a number again replaces its offset, so the next section points to the newer object.
// next_number_ is not raised here, so the number must already lie below it for /Size to cover it.
int64_t PdfWriter::put(int number, const std::string& body) {
  int64_t at = int64_t(out_.size());
  offsets_[number] = at;
  section_.push_back(number);
  out_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  return at;
}

int PdfWriter::add_stream(const std::string& entries, const std::string& data, const std::string& after_keyword,
                          const std::string& length_entry) {
  int n = reserve();
  offsets_[n] = int64_t(out_.size());
  section_.push_back(n);
  // A given length_entry replaces the whole entry, which lets a test write a wrong Length or none.
  // The default counts only the data, not the line ends around it.
  std::string length = length_entry.empty() ? " /Length " + std::to_string(data.size()) : length_entry;
  out_ += std::to_string(n) + " 0 obj\n<<" + length + entries + " >>\nstream";
  // Two positions are kept: right after the keyword, and after the end of line where the data
  // begins.
  after_keyword_[n] = int64_t(out_.size());
  out_ += after_keyword;
  data_[n] = int64_t(out_.size());
  out_ += data + "\nendstream\nendobj\n";
  return n;
}

int PdfWriter::add_filtered(const FilterSpec& filter, const std::string& plain, const std::string& entries) {
  return add_stream(filter.entries() + entries, filter.encode(plain));
}

int PdfWriter::add_object_stream(const std::vector<std::pair<int, std::string>>& objects, const FilterSpec& filter,
                                 std::string (*damage)(const std::string&)) {
  std::string head, body;
  // This must be the number that add_stream reserves below, so nothing may reserve one in between.
  int number = next_number_;
  for (size_t i = 0; i < objects.size(); ++i) {
    // Offsets count from /First. Objects 5 "<<>>" and 6 "7" give the head "5 0 6 5 " and First 8.
    head += std::to_string(objects[i].first) + " " + std::to_string(body.size()) + " ";
    body += objects[i].second + "\n";
    compressed_[objects[i].first] = {number, int(i)};
  }
  std::string entries =
      " /Type /ObjStm /N " + std::to_string(objects.size()) + " /First " + std::to_string(head.size());
  std::string data = filter.encode(head + body);
  // Damage is done after encoding, so Length fits the damaged bytes while N and First still
  // describe the intact ones.
  if (damage) data = damage(data);
  int n = add_stream(filter.entries() + entries, data);
  for (const auto& o : objects) {
    section_.push_back(o.first);
    next_number_ = std::max(next_number_, o.first + 1);
  }
  return n;
}

// Expects ascending numbers and writes one subsection per unbroken run: 1, 2, 3, 7 become "1 3"
// and "7 1".
std::string PdfWriter::classic_rows(const std::vector<int>& nums, bool with_zero) {
  std::string s = "xref\n";
  if (with_zero) s += "0 1\n0000000000 65535 f\r\n";
  for (size_t i = 0; i < nums.size();) {
    size_t j = i;
    while (j + 1 < nums.size() && nums[j + 1] == nums[j] + 1) ++j;
    s += std::to_string(nums[i]) + " " + std::to_string(j - i + 1) + "\n";
    for (size_t k = i; k <= j; ++k) {
      char line[32];
      // Each row is exactly 20 bytes, as readers may compute a row's place. at() throws for an
      // object without an offset, so compressed objects cannot be listed here.
      std::snprintf(line, sizeof line, "%010lld 00000 n\r\n", static_cast<long long>(offsets_.at(nums[k])));
      s += line;
    }
    i = j + 1;
  }
  return s;
}

int64_t PdfWriter::xref_table(const std::string& trailer_entries) {
  int64_t at = int64_t(out_.size());
  std::vector<int> nums = section_;
  std::sort(nums.begin(), nums.end());
  // A negative last_xref_ means that no section exists yet; only the first one lists the free
  // object 0.
  std::string s = classic_rows(nums, last_xref_ < 0);
  s += "trailer\n<< /Size " + std::to_string(next_number_) + trailer_entries;
  if (last_xref_ >= 0) s += " /Prev " + std::to_string(last_xref_);
  s += " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  out_ += s;
  last_xref_ = at;
  section_.clear();
  return at;
}

// Returns rows of 7 bytes for /W [1 4 2] and appends the runs to index. Offset 300 becomes 01, 00
// 00 01 2C, 00 00. An object that has an offset counts as direct even if it is also in an object
// stream.
std::string PdfWriter::xref_rows(const std::vector<int>& nums, std::string* index) {
  std::string rows;
  for (size_t i = 0; i < nums.size();) {
    size_t j = i;
    while (j + 1 < nums.size() && nums[j + 1] == nums[j] + 1) ++j;
    *index += " " + std::to_string(nums[i]) + " " + std::to_string(j - i + 1);
    for (size_t k = i; k <= j; ++k) {
      int n = nums[k];
      uint32_t type = 1, f2 = 0, f3 = 0;
      if (n == 0) {
        type = 0, f3 = 65535;
      } else if (compressed_.count(n) && !offsets_.count(n)) {
        type = 2, f2 = uint32_t(compressed_[n].first), f3 = uint32_t(compressed_[n].second);
      } else {
        f2 = uint32_t(offsets_.at(n));
      }
      rows += char(type);
      for (int b = 3; b >= 0; --b) rows += char(f2 >> (8 * b));
      rows += char(f3 >> 8);
      rows += char(f3);
    }
    i = j + 1;
  }
  return rows;
}

int64_t PdfWriter::xref_stream(const std::string& trailer_entries) {
  int self = reserve();
  std::vector<int> nums = section_;
  // The stream lists itself, so its number and offset must be known before the rows are built.
  nums.push_back(self);
  if (last_xref_ < 0) nums.push_back(0);
  std::sort(nums.begin(), nums.end());
  int64_t at = int64_t(out_.size());
  offsets_[self] = at;
  std::string index;
  std::string rows = xref_rows(nums, &index);
  std::string entries =
      " /Type /XRef /Size " + std::to_string(next_number_) + " /W [1 4 2] /Index [" + index + " ]" + trailer_entries;
  if (last_xref_ >= 0) entries += " /Prev " + std::to_string(last_xref_);
  std::string z = flate_encode(rows);
  section_.clear();
  out_ += std::to_string(self) + " 0 obj\n<< /Length " + std::to_string(z.size()) + " /Filter /FlateDecode" + entries +
          " >>\nstream\n" + z + "\nendstream\nendobj\n";
  out_ += "startxref\n" + std::to_string(at) + "\n%%EOF\n";
  last_xref_ = at;
  return at;
}

// Splits the queue: compressed objects go into a cross-reference stream, the others and that
// stream itself into a classic table, whose trailer names the stream in /XRefStm.
int64_t PdfWriter::xref_hybrid(const std::string& trailer_entries) {
  std::vector<int> inside, direct;
  for (int n : section_) (compressed_.count(n) && !offsets_.count(n) ? inside : direct).push_back(n);
  std::sort(inside.begin(), inside.end());
  std::sort(direct.begin(), direct.end());
  int self = reserve();
  int64_t stm = int64_t(out_.size());
  offsets_[self] = stm;
  // Added after the sort, so its number has to be the highest for the runs to stay ascending.
  direct.push_back(self);
  std::string index;
  std::string rows = xref_rows(inside, &index);
  out_ += std::to_string(self) + " 0 obj\n<< /Length " + std::to_string(rows.size()) + " /Type /XRef /Size " +
          std::to_string(next_number_) + " /W [1 4 2] /Index [" + index + " ] >>\nstream\n" + rows +
          "\nendstream\nendobj\n";
  int64_t at = int64_t(out_.size());
  std::string s = classic_rows(direct, last_xref_ < 0);
  s += "trailer\n<< /Size " + std::to_string(next_number_) + trailer_entries + " /XRefStm " + std::to_string(stm);
  if (last_xref_ >= 0) s += " /Prev " + std::to_string(last_xref_);
  s += " >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  out_ += s;
  last_xref_ = at;
  section_.clear();
  return at;
}

bool PdfWriter::save(const std::string& path) const {
  // Binary mode keeps line ends untouched; translating them would shift the recorded offsets. A
  // failed open makes the result false.
  std::ofstream f(path, std::ios::binary);
  f.write(out_.data(), std::streamsize(out_.size()));
  return bool(f);
}

}  // namespace pdf_test
