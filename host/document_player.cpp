// Playing a document into a print session: units become device dots of the
// printable area through the device's resolution, statements change the
// drawing state or draw, pages open on the first drawing and close at the next
// `page`, `resetdc` or the end.
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>
#include <string>

#include "host/devmode_edit.h"
#include "host/document_player.h"
#include "host/pnm_image.h"
#include "host/print_session.h"
#include "settings/access/devmode_layout.h"
#include "settings/access/setting_access.h"
#include "settings/access/setting_names.h"

namespace pkhost {

namespace {

// The largest font the host draws text in, in dots.
constexpr LONG kMaxFontDots = 32767;

constexpr double kMaxDots = 8000000;  // keeps 28.4 coordinates within 32 bits

class Player {
 public:
  Player(PrintSession& s, RunLog& log) : s_(s), log_(log) {}

  double Scale(Unit u, bool vertical) const {
    const GDIINFO& g = s_.gdiInfo();
    double dpi = std::clamp<double>(vertical ? g.ulLogPixelsY : g.ulLogPixelsX, 1, 100000);
    return u == Unit::Dot ? 1.0 : u == Unit::Point ? dpi / 72.0 : fit_ * dpi / 25.4;
  }
  // The printable area's width or height in millimetres.
  double PrintableMm(bool vertical) const {
    const GDIINFO& g = s_.gdiInfo();
    const double dpi = std::clamp<double>(vertical ? g.ulLogPixelsY : g.ulLogPixelsX, 1, 100000);
    return (vertical ? g.ulVertRes : g.ulHorzRes) * 25.4 / dpi;
  }
  // A drawing that spans more than the printable area is shrunk to fit it.
  void FitTo(const Document& doc) {
    fit_ = 1.0;
    if (doc.fitWidth > 0) fit_ = std::min(fit_, (PrintableMm(false) - doc.fitMargin) / doc.fitWidth);
    if (doc.fitHeight > 0) fit_ = std::min(fit_, (PrintableMm(true) - doc.fitMargin) / doc.fitHeight);
    if (!(fit_ > 0)) fit_ = 1.0;
  }
  // The outline of the printable area `inset` millimetres inside its edges,
  // whatever the paper and orientation (a line statement with its flag).
  Subpath PrintableFrame(double inset) const {
    const GDIINFO& g = s_.gdiInfo();
    const auto fx = [](double dots) { return static_cast<FIX>(std::lround(dots * 16)); };
    const double dx = std::clamp<double>(g.ulLogPixelsX, 1, 100000) / 25.4;
    const double dy = std::clamp<double>(g.ulLogPixelsY, 1, 100000) / 25.4;
    const FIX left = fx(inset * dx), top = fx(inset * dy);
    const FIX right = fx(std::max(inset * dx, g.ulHorzRes - 1 - inset * dx));
    const FIX bottom = fx(std::max(inset * dy, g.ulVertRes - 1 - inset * dy));
    Subpath sp;
    sp.pts = {POINTFIX{left, top}, POINTFIX{right, top}, POINTFIX{right, bottom}, POINTFIX{left, bottom},
              POINTFIX{left, top}};
    return sp;
  }
  double Dots(Unit u, double v, bool vertical) const { return std::clamp(v * Scale(u, vertical), -kMaxDots, kMaxDots); }
  LONG X(const Statement& st, double v) const { return static_cast<LONG>(std::lround(Dots(st.unit, v, false))); }
  LONG Y(const Statement& st, double v) const { return static_cast<LONG>(std::lround(Dots(st.unit, v, true))); }
  FIX FX(const Statement& st, double v) const { return static_cast<FIX>(std::lround(Dots(st.unit, v, false) * 16)); }
  FIX FY(const Statement& st, double v) const { return static_cast<FIX>(std::lround(Dots(st.unit, v, true) * 16)); }
  RECTL Box(const Statement& st, size_t i = 0) const {
    return RECTL{X(st, st.nums[i]), Y(st, st.nums[i + 1]), X(st, st.nums[i + 2]), Y(st, st.nums[i + 3])};
  }

  bool Running() const { return s_.sessionState() == SessionState::InDocument; }
  bool EnsurePage() {
    if (s_.inPage()) return true;
    return s_.StartPageCall();
  }

  std::vector<Subpath> Path(const Statement& st) const;
  std::u16string DeviceText() const {
    const GDIINFO& g = s_.gdiInfo();
    std::string t = "Resolution " + std::to_string(g.ulLogPixelsX) + " x " + std::to_string(g.ulLogPixelsY) +
                    " dpi, printable " + std::to_string(g.ulHorzRes) + " x " + std::to_string(g.ulVertRes) + " dots";
    return std::u16string(t.begin(), t.end());
  }
  bool Play(const Document& doc, const std::vector<uint8_t>& devMode);
  // An escape statement: its answer is traced, a refusal warned of.
  void Escape(const Statement& st);
  // One statement; false ends the play (the session failed or the document aborted).
  bool PlayStatement(const Statement& st, DrawState& ds, std::vector<uint8_t>& devMode);

  bool aborted() const { return aborted_; }

 private:
  // The statement's image: held since the document was read, or a large one
  // read again (the last one is kept for the next statement that draws it).
  std::shared_ptr<const Bitmap> Image(const Statement& st) {
    if (st.image || st.imagePath.empty()) return st.image;
    if (st.imagePath != lastPath_) {
      std::string why;
      last_ = ReadPnmFile(st.imagePath, &why);
      lastPath_ = last_ ? st.imagePath : std::string();
      if (!last_) {
        log_.Failure("line " + std::to_string(st.line) + ": " + st.imagePath + " cannot be read again (" + why +
                     "); the image is left out");
        return nullptr;
      }
    }
    return last_;
  }

  // Settings the job takes once, at its start: a ResetDC after the first
  // page changes them for no page, which is said.
  void NoteJobWideSettings(const Statement& st, const std::vector<uint8_t>& devMode) {
    constexpr std::pair<int, const char*> kJobWide[] = {{setting_id::kPagesPerSheet, "pages per sheet"},
                                                        {setting_id::kPrintQualityAndYResolution, "resolution"}};
    std::vector<uint8_t> work = devMode;
    if (work.size() < kWorkingDevModeSize) work.resize(kWorkingDevModeSize, 0);
    for (const auto& [id, value] : st.settings)
      for (const auto& [jobWide, name] : kJobWide) {
        if (id != jobWide) continue;
        long long before = GetSettingInt(work.data(), nullptr, SettingId(jobWide)), asked = value;
        // The resolution's setting carries the quality in its low half.
        if (jobWide == setting_id::kPrintQualityAndYResolution) before = int16_t(before), asked = int16_t(asked);
        if (asked != before)
          log_.Note("resetdc on line " + std::to_string(st.line) + ": " + name + " (" + std::to_string(id) + " = " +
                    std::to_string(asked) + ") is not applied: the job keeps the " + std::to_string(before) +
                    " it started with");
      }
  }

  PrintSession& s_;
  RunLog& log_;
  bool aborted_ = false;
  const Document* doc_ = nullptr;  // the document playing, for its fit
  double fit_ = 1.0;               // millimetres to the printable area's millimetres
  std::string lastPath_;
  LONG fontTooLarge_ = 0;  // the dots of a font asked for beyond those drawn
  std::shared_ptr<const Bitmap> last_;
};

// The trace line of a document's escape: its code, the driver's answer and
// the answer block's bytes in hex, as the document writes its input.
std::string EscapeAnswer(ULONG code, int answer, const std::vector<uint8_t>& out) {
  char text[32];
  std::snprintf(text, sizeof text, "escape 0x%04X answered %d", static_cast<unsigned>(code), answer);
  std::string line = text;
  if (!out.empty()) line += " out ";
  for (uint8_t b : out) {
    std::snprintf(text, sizeof text, "%02X", b);
    line += text;
  }
  return line;
}

// Bézier curves are flattened into lines of about one dot.
void Flatten(std::vector<POINTFIX>& pts, POINTFIX p0, POINTFIX p1, POINTFIX p2, POINTFIX p3) {
  double len = std::hypot(p1.x - p0.x, p1.y - p0.y) + std::hypot(p2.x - p1.x, p2.y - p1.y) +
               std::hypot(p3.x - p2.x, p3.y - p2.y);
  int steps = std::clamp(static_cast<int>(len / 32), 2, 1000);
  for (int i = 1; i <= steps; ++i) {
    double t = double(i) / steps, u = 1 - t;
    double x = u * u * u * p0.x + 3 * u * u * t * p1.x + 3 * u * t * t * p2.x + t * t * t * p3.x;
    double y = u * u * u * p0.y + 3 * u * u * t * p1.y + 3 * u * t * t * p2.y + t * t * t * p3.y;
    pts.push_back(POINTFIX{static_cast<FIX>(std::lround(x)), static_cast<FIX>(std::lround(y))});
  }
}

std::vector<Subpath> Player::Path(const Statement& st) const {
  std::vector<Subpath> out;
  for (const PathOp& op : st.path) {
    auto pt = [&](size_t i) { return POINTFIX{FX(st, op.pts[2 * i]), FY(st, op.pts[2 * i + 1])}; };
    switch (op.kind) {
      case PathOp::Move: out.push_back(Subpath{{pt(0)}, false}); break;
      case PathOp::Line: out.back().pts.push_back(pt(0)); break;
      case PathOp::Bezier: Flatten(out.back().pts, out.back().pts.back(), pt(0), pt(1), pt(2)); break;
      case PathOp::Close:
        out.back().closed = true;
        out.push_back(Subpath{{out.back().pts.front()}, false});
        break;
    }
  }
  while (!out.empty() && out.back().pts.size() < 2 && !out.back().closed) out.pop_back();
  return out;
}

void Player::Escape(const Statement& st) {
  std::vector<uint8_t> out(st.outSize);
  int r = s_.Escape(static_cast<int>(st.code), static_cast<int>(st.data.size()), st.data.data(),
                    static_cast<int>(out.size()), out.empty() ? nullptr : out.data());
  log_.Trace(EscapeAnswer(st.code, r, out));
  // A query's 0 is its answer: the escape asked about is not supported.
  if (r < 0 || (r == 0 && st.code != QUERYESCSUPPORT))
    log_.Warning("escape " + std::to_string(st.code) + " was not answered (line " + std::to_string(st.line) + ")");
}

bool Player::Play(const Document& doc, const std::vector<uint8_t>& devModeIn) {
  std::vector<uint8_t> devMode = devModeIn;
  if (!s_.StartDoc(doc.name)) return false;
  doc_ = &doc;
  FitTo(doc);
  DrawState& ds = s_.state();
  std::string changed;
  const bool played = ForEachStatement(
      doc, [&](const Statement& st) { return PlayStatement(st, ds, devMode); }, &changed);
  if (!changed.empty()) {
    // The bytes played are not those checked: the job is not ended.
    log_.Failure(changed);
    if (Running()) s_.EndDoc(true);
    return false;
  }
  if (!played || !Running()) return false;
  return s_.EndDoc(false);
}

bool Player::PlayStatement(const Statement& st, DrawState& ds, std::vector<uint8_t>& devMode) {
  if (!Running()) return false;
  switch (st.kind) {
    case Statement::Document:
    case Statement::UnitSet: break;
    case Statement::Page:
      if (s_.inPage() && !s_.EndPageCall()) return false;
      if (!s_.StartPageCall()) return false;
      break;
    case Statement::Pen:
      ds.pen = st.pen;
      if (st.pen.style != PenDesc::Null) ds.pen.width = std::max<LONG>(1, X(st, st.nums[0]));
      break;
    case Statement::Brush: ds.brush = st.brush; break;
    case Statement::Font:
      ds.font = st.font;
      ds.font.emDots = std::clamp<LONG>(Y(st, st.nums[0]), 1, kMaxFontDots);
      fontTooLarge_ = Dots(st.unit, st.nums[0], true) > kMaxFontDots ? std::lround(Dots(st.unit, st.nums[0], true)) : 0;
      break;
    case Statement::TextColor: ds.textColor = st.color; break;
    case Statement::Background:
      ds.opaqueText = st.flag;
      if (st.flag) ds.backColor = st.color;
      break;
    case Statement::Clip:
      ds.clipped = st.flag;
      if (st.flag) {
        RECTL b = Box(st);
        ds.clip = RECTL{std::min(b.left, b.right), std::min(b.top, b.bottom), std::max(b.left, b.right),
                        std::max(b.top, b.bottom)};
      }
      break;
    case Statement::Rop: ds.rop4 = st.code; break;
    case Statement::Text:
      if (!EnsurePage()) return false;
      // Text in a font larger than the fonts are drawn at is listed as not
      // drawn, not printed smaller than asked or as a blank page.
      if (fontTooLarge_ != 0) {
        log_.Failure("line " + std::to_string(st.line) + ": the text is not drawn: its font of " +
                     std::to_string(fontTooLarge_) + " dots is larger than the " + std::to_string(kMaxFontDots) +
                     " dots fonts are drawn at");
        break;
      }
      s_.DrawText(POINTL{X(st, st.nums[0]), Y(st, st.nums[1])}, st.flag ? DeviceText() : st.text);
      break;
    case Statement::Rect:
      if (!EnsurePage()) return false;
      s_.FillRect(Box(st));
      break;
    case Statement::Ellipse:
      if (!EnsurePage()) return false;
      s_.DrawEllipse(Box(st));
      break;
    case Statement::Polygon: {
      if (!EnsurePage()) return false;
      std::vector<POINTL> pts;
      for (size_t i = 0; i + 1 < st.nums.size(); i += 2)
        pts.push_back(POINTL{X(st, st.nums[i]), Y(st, st.nums[i + 1])});
      s_.DrawPolygon(pts, st.fillMode);
      break;
    }
    case Statement::Line: {
      if (!EnsurePage()) return false;
      if (st.flag && !st.nums.empty()) {
        s_.StrokePolyline({PrintableFrame(st.nums[0])});
        break;
      }
      Subpath sp;
      for (size_t i = 0; i + 1 < st.nums.size(); i += 2)
        sp.pts.push_back(POINTFIX{FX(st, st.nums[i]), FY(st, st.nums[i + 1])});
      s_.StrokePolyline({sp});
      break;
    }
    case Statement::Path: {
      if (!EnsurePage()) return false;
      std::vector<Subpath> path = Path(st);
      if (st.fill) {
        std::vector<std::vector<POINTFIX>> rings;
        for (const Subpath& sp : path) rings.push_back(sp.pts);
        s_.FillShape(rings, st.fillMode);
      }
      if (st.stroke) s_.StrokePolyline(path);
      break;
    }
    case Statement::Image: {
      if (!EnsurePage()) return false;
      std::shared_ptr<const Bitmap> image = Image(st);
      if (!image) break;
      if (st.flag) {
        POINTL at{X(st, st.nums[0]), Y(st, st.nums[1])};
        s_.DrawImage(image, RECTL{at.x, at.y, at.x + image->width, at.y + image->height});
      } else {
        s_.DrawImage(image, RECTL{X(st, st.nums[0]), Y(st, st.nums[1]), X(st, st.nums[0] + st.nums[2]),
                                  Y(st, st.nums[1] + st.nums[3])});
      }
      break;
    }
    case Statement::Escape: Escape(st); break;
    case Statement::ResetDc: {
      if (s_.inPage() && !s_.EndPageCall()) return false;
      if (s_.pagesSent() > 0) NoteJobWideSettings(st, devMode);
      for (const auto& [id, value] : st.settings) {
        std::string error;
        if (!ApplySetting(devMode, id, value, &error)) {
          s_.EndDoc(true);
          log_.Failure("line " + std::to_string(st.line) + ": " + error);
          return false;
        }
      }
      if (!s_.ResetDc(devMode)) return false;
      if (doc_) FitTo(*doc_);
      break;
    }
    case Statement::Abort:
      s_.EndDoc(true);
      aborted_ = true;
      return false;
  }
  return true;
}

}  // namespace

PlayResult PlayDocument(const Document& doc, PrintSession& session, const std::vector<uint8_t>& devMode, RunLog& log) {
  Player p(session, log);
  if (p.Play(doc, devMode)) return PlayResult::Printed;
  return p.aborted() ? PlayResult::AbortedByDocument : PlayResult::Failed;
}

}  // namespace pkhost
