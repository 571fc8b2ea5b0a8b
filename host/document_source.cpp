// A document's statements read again from its file as they are played, so
// that a long document costs the memory of one statement, not of all its
// pages. The bytes read again must be those checked: a file changed
// meanwhile stops the play.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <istream>

#include "host/bounded_read.h"
#include "host/document.h"

namespace pkhost {

namespace {

// FNV-1a over the bytes of the lines, each with its end.
void Digest(unsigned long long* d, std::string_view bytes) {
  for (unsigned char c : bytes) *d = (*d ^ c) * 0x100000001b3ull;
}
constexpr unsigned long long kDigestStart = 0xcbf29ce484222325ull;

// The lines of a stream, read a piece at a time; at most `limit` bytes.
class StreamLines : public DocumentLines {
 public:
  StreamLines(std::istream& in, size_t limit) : in_(in), limit_(limit) {}
  bool Next(std::string* line) override {
    if (done_) return false;
    for (;;) {
      const size_t nl = buffer_.find('\n', pos_);
      if (nl != std::string::npos) {
        line->assign(buffer_, pos_, nl - pos_);
        pos_ = nl + 1;
        Digest(&digest, std::string_view(*line));
        Digest(&digest, "\n");
        return true;
      }
      buffer_.erase(0, pos_);
      pos_ = 0;
      if (!in_ || size >= limit_) break;
      char piece[1 << 16];
      in_.read(piece, std::streamsize(std::min(sizeof piece, limit_ - size)));
      const auto n = size_t(in_.gcount());
      size += n;
      buffer_.append(piece, n);
      if (n == 0) break;
    }
    // The last line, without its end.
    done_ = true;
    tooLarge = size >= limit_ && HasMore(in_);
    *line = std::move(buffer_);
    Digest(&digest, std::string_view(*line));
    return true;
  }
  size_t size = 0;
  unsigned long long digest = kDigestStart;
  bool tooLarge = false;

 private:
  std::istream& in_;
  size_t limit_;
  std::string buffer_;
  size_t pos_ = 0;
  bool done_ = false;
};

}  // namespace

bool TextLines::Next(std::string* line) {
  if (start_ > text_.size()) return false;
  const size_t nl = text_.find('\n', start_);
  const size_t end = nl == std::string_view::npos ? text_.size() : nl;
  line->assign(text_.substr(start_, end - start_));
  start_ = end + 1;
  return true;
}

bool ScanDocumentFile(const std::string& path, size_t limit, const std::string& displayName, const std::string& baseDir,
                      Document* doc, std::string* error) {
  std::ifstream f(path, std::ios::binary);
  auto source = std::make_shared<DocumentSource>();
  source->displayName = displayName;
  source->baseDir = baseDir;
  std::error_code ec;
  // Only a file can be read again: other input is held as it came.
  if (std::filesystem::is_regular_file(path, ec)) {
    source->path = path;
    StreamLines lines(f, limit);
    const bool read = ReadStatements(lines, displayName, baseDir, source->images, &doc->name, error,
                                     [](Statement&&) { return true; });
    // A file cut at the limit is refused for its size, not for its cut line.
    if (lines.tooLarge || (!read && lines.size >= limit && HasMore(f))) {
      *error = "gdihost: " + displayName + ": too large";
      return false;
    }
    if (!read) return false;
    source->size = lines.size;
    source->digest = lines.digest;
  } else {
    ReadUpTo(f, limit, &source->text);
    if (HasMore(f)) {
      *error = "gdihost: " + displayName + ": too large";
      return false;
    }
    TextLines lines(source->text);
    if (!ReadStatements(lines, displayName, baseDir, source->images, &doc->name, error,
                        [](Statement&&) { return true; }))
      return false;
  }
  for (const auto& [image, bitmap] : source->images) doc->imageFiles.push_back(image);
  doc->source = std::move(source);
  return true;
}

bool ForEachStatement(const Document& doc, const std::function<bool(const Statement&)>& each, std::string* error) {
  if (!doc.source) {
    for (const Statement& st : doc.statements)
      if (!each(st)) return false;
    return true;
  }
  const DocumentSource& src = *doc.source;
  // The images were read when the document was checked: they are not read again.
  DocumentImages images = src.images;
  std::u16string name;
  std::string why;
  bool stopped = false;
  auto played = [&](Statement&& st) {
    stopped = !each(st);
    return !stopped;
  };
  if (src.path.empty()) {
    TextLines lines(src.text);
    return ReadStatements(lines, src.displayName, src.baseDir, images, &name, &why, played);
  }
  std::ifstream f(src.path, std::ios::binary);
  StreamLines lines(f, src.size + 1);
  const bool read = ReadStatements(lines, src.displayName, src.baseDir, images, &name, &why, played);
  if (stopped) return false;
  if (!read || lines.size != src.size || lines.digest != src.digest) {
    if (error) *error = src.displayName + " changed while it was printed; the job was stopped";
    return false;
  }
  return true;
}

}  // namespace pkhost
