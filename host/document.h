// The host's documents: a small line-based text format (described in
// host/README.md) read and checked in full, images included, before any
// device context is made, and played into a print session.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/journal.h"

namespace pkhost {

class PrintSession;

enum class Unit { Point, Millimetre, Dot };

struct PathOp {
  enum Kind { Move, Line, Bezier, Close } kind;
  std::vector<double> pts;  // x y pairs (three for a Bézier)
};

struct Statement {
  enum Kind {
    Document,
    UnitSet,
    Page,
    Pen,
    Brush,
    Font,
    TextColor,
    Background,
    Text,
    Rect,
    Ellipse,
    Polygon,
    Line,
    Path,
    Image,
    Clip,
    Rop,
    Escape,
    ResetDc,
    Abort
  } kind;
  int line = 0;
  Unit unit = Unit::Point;   // the unit in force for the statement's numbers
  std::vector<double> nums;  // coordinates and sizes in `unit`
  std::u16string text;       // document name, text
  PenDesc pen;               // width in `nums[0]`
  BrushDesc brush;
  FontDesc font;  // size in `nums[0]`
  ULONG color = 0;
  bool flag = false;   // background: opaque; clip: set
  ULONG fillMode = 1;  // FP_ALTERNATEMODE or FP_WINDINGMODE
  std::vector<PathOp> path;
  bool stroke = false, fill = false;
  std::shared_ptr<const Bitmap> image;
  std::string imagePath;                            // a large image, checked when read and read again where it is drawn
  ULONG code = 0;                                   // rop4, escape code
  std::vector<uint8_t> data;                        // escape input
  ULONG outSize = 0;                                // escape output size
  std::vector<std::pair<int, long long>> settings;  // resetdc set id=value
};

// Images a document draws, by path, read once: a large one (null here) is
// read again where it is drawn.
using DocumentImages = std::map<std::string, std::shared_ptr<const Bitmap>>;

// The lines of a document's text, one at a time (without their '\n').
class DocumentLines {
 public:
  virtual ~DocumentLines() = default;
  virtual bool Next(std::string* line) = 0;
};

// The lines of a text held in memory.
class TextLines : public DocumentLines {
 public:
  explicit TextLines(std::string_view text) : text_(text) {}
  bool Next(std::string* line) override;

 private:
  std::string_view text_;
  size_t start_ = 0;
};

// A document checked in full whose statements are read again as they are
// played, so that its pages are never all held: its file (or, for input that
// cannot be read again, its text), and the images read when it was checked.
struct DocumentSource {
  std::string path;  // the file read again; empty: `text` holds the document
  std::string text;
  std::string displayName, baseDir;
  DocumentImages images;
  unsigned long long size = 0, digest = 0;  // of the bytes checked
};

struct Document {
  std::u16string name = u"gdihost document";
  std::vector<Statement> statements;    // held statements (none for a document with a source)
  std::vector<std::string> imageFiles;  // every image file the document draws, as it was opened
  // The millimetres the drawing spans from the printable area's corner; when
  // set, millimetres shrink so that it ends `fitMargin` millimetres inside
  // the printable area's far edges on any paper and orientation (the test
  // page).
  double fitWidth = 0, fitHeight = 0, fitMargin = 0;
  std::shared_ptr<const DocumentSource> source;
};

// Reads statements from `lines`, checking each, and hands every one to
// `each` (which answers false to stop). The images go to `images`, the
// document's name to `name`.
bool ReadStatements(DocumentLines& lines, const std::string& displayName, const std::string& baseDir,
                    DocumentImages& images, std::u16string* name, std::string* error,
                    const std::function<bool(Statement&&)>& each);

// Reads and checks the document file at `path` (at most `limit` bytes) in
// full, holding none of its statements: they are read again from the file as
// they are played. Input that cannot be read again (a pipe) is held as text.
// On failure `error` is the line to show: "<name>:<line>:<column>: <message>",
// or "gdihost: <name>: too large".
bool ScanDocumentFile(const std::string& path, size_t limit, const std::string& displayName, const std::string& baseDir,
                      Document* doc, std::string* error);

// Hands every statement of the document to `each`, in order: the held ones,
// or those read again from its source. False when `each` stopped, or (with
// `error`) when the source no longer reads as it was checked.
bool ForEachStatement(const Document& doc, const std::function<bool(const Statement&)>& each,
                      std::string* error = nullptr);

// Parses a document; images are read relative to `baseDir`. On failure
// `error` is "<name>:<line>:<column>: <message>".
bool ParseDocument(const std::string& text, const std::string& displayName, const std::string& baseDir, Document* doc,
                   std::string* error);

// "id=value" of --set and resetdc.
bool ParseSetting(const std::string& text, std::pair<int, long long>* out);

// The id a key of "id=value" names: a number (1-65535) or a setting's name.
bool SettingKey(std::string_view key, int* id);

// The built-in test page.
Document TestPageDocument(const std::u16string& printerName);

}  // namespace pkhost
