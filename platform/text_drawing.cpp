// Text output and measurement. Text is drawn without antialiasing so that pixels are
// deterministic; its metrics come from the machine's fonts and are never assumed.
#include "platform/cp1252.h"
#include "platform/gdi_internal.h"

#include <QFontMetrics>
#include <QPainter>

namespace plat {
using namespace detail;

namespace {

// In a scaled mapping mode the font's logical height is turned into device pixels here, with 13
// standing in for a height of zero and at least one pixel kept. Without a selected font the system
// font is used unscaled.
QFont deviceFont(DCObj* dc) {
  auto* f = lookup<FontObj>(dc->st.font, Kind::Font);
  QFont font = f ? f->font : defaultSystemFont();
  if (f && dc->st.mapMode != MM_TEXT && dc->type != DCObj::MetaDC) {
    int h = std::abs(int(f->lf.lfHeight));
    if (h == 0) h = 13;
    font.setPixelSize(std::max(1, scaleY(dc->st, h)));
  }
  return font;
}

// Logical units per device pixel along x, for moving the current position.
int toLogicalX(DCObj* dc, int deviceWidth) {
  const DCState& st = dc->st;
  if (st.mapMode == MM_TEXT || st.vExt.cx == 0) return deviceWidth;
  return int(std::lround(double(deviceWidth) * std::abs(st.wExt.cx) / std::abs(st.vExt.cx)));
}

}  // namespace

BOOL TextOut(HDC hdc, int x, int y, const char* text, int n) {
  DCObj* dc = dcOf(hdc);
  if (!dc || !text || n < 0) return FALSE;
  if (dc->type == DCObj::MetaDC) {
    // A metafile records the call instead of drawing: length, characters packed two to a word with
    // the first in the low byte, then y before x. Three characters "abc" take two words, the
    // second with a zero high byte.
    std::vector<uint16_t> p{uint16_t(n)};
    for (int i = 0; i < n; i += 2) {
      uint8_t a = uint8_t(text[i]), b = i + 1 < n ? uint8_t(text[i + 1]) : 0;
      p.push_back(uint16_t(a | (b << 8)));
    }
    p.push_back(uint16_t(int16_t(y)));
    p.push_back(uint16_t(int16_t(x)));
    metaRecord(dc, 0x0521, p);
    return TRUE;
  }
  QString s = FromCp1252(std::string_view(text, size_t(n)));
  QFont font = deviceFont(dc);
  QFontMetrics fm(font);
  int width = fm.horizontalAdvance(s), height = fm.ascent() + fm.descent();
  UINT align = dc->st.textAlign;
  POINT at = (align & TA_UPDATECP) ? dc->st.pos : POINT{x, y};
  QPoint d = toDevice(dc->st, at.x, at.y);
  int left = d.x();
  // The centre flag contains the bit of the right flag, so the whole mask is compared, and before
  // the right flag is looked at. The baseline and bottom flags below overlap in the same way.
  if ((align & TA_CENTER) == TA_CENTER) left -= width / 2;
  else if (align & TA_RIGHT) left -= width;
  int top = d.y();
  if ((align & TA_BASELINE) == TA_BASELINE) top -= fm.ascent();
  else if (align & TA_BOTTOM) top -= height;
  Surface sf = surfaceOf(dc);
  // A vector page receives the string itself in device coordinates. The pixel path below must
  // instead add the surface origin, because the image may be larger than the DC's own area.
  if (VectorDC(dc)) {
    if (width > 0) VectorText(dc, QRect(left, top, width, height), fm.ascent(), s, font);
  } else if (sf.image && width > 0) {
    QRegion clip = effectiveClip(dc, sf);
    QPainter p(sf.image);
    p.setClipRegion(clip);
    QRect cell(left + sf.origin.x(), top + sf.origin.y(), width, height);
    // On a monochrome surface both colours are reduced to what that surface can hold before
    // painting.
    auto onSurface = [&](COLORREF c) {
      uint32_t v = toRgb(c);
      return QColor(QRgb(sf.mono ? monoOf(v) : v));
    };
    if (dc->st.bkMode == OPAQUE) p.fillRect(cell, onSurface(dc->st.bkColor));
    p.setFont(font);
    p.setPen(onSurface(dc->st.textColor));
    p.drawText(QPoint(cell.left(), cell.top() + fm.ascent()), s);
    p.end();
    surfaceChanged(dc);
  }
  if (align & TA_UPDATECP) {
    // The current position is logical while the measured width is in device pixels, so it is
    // converted back. Left-aligned text moves the position right, right-aligned text moves it
    // left, and centred text leaves it alone.
    int w = toLogicalX(dc, width);
    if ((align & TA_CENTER) == TA_CENTER) {
    } else if (align & TA_RIGHT) {
      dc->st.pos.x -= w;
    } else {
      dc->st.pos.x += w;
    }
  }
  return TRUE;
}

// Measures with the same scaled font that output uses, then converts the device size back to
// logical units, so a caller can lay out text in its own mapping mode.
BOOL GetTextExtentPoint(HDC hdc, const char* text, int n, SIZE* out) {
  DCObj* dc = dcOf(hdc);
  if (!dc || !out || (!text && n > 0)) return FALSE;
  QFontMetrics fm(deviceFont(dc));
  int w = fm.horizontalAdvance(FromCp1252(std::string_view(text, size_t(std::max(0, n)))));
  int h = fm.ascent() + fm.descent();
  out->cx = toLogicalX(dc, w);
  out->cy = dc->st.mapMode == MM_TEXT ? h : int(std::lround(double(h) * std::abs(dc->st.wExt.cy) / std::max(1, std::abs(dc->st.vExt.cy))));
  return TRUE;
}

// Width goes in the low word and height in the high word, so each is cut to 16 bits; a failed
// measurement answers 0.
DWORD GetTextExtent(HDC hdc, const char* text, int n) {
  SIZE s;
  if (!GetTextExtentPoint(hdc, text, n, &s)) return 0;
  return MAKELONG(WORD(s.cx), WORD(s.cy));
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm) {
  DCObj* dc = dcOf(hdc);
  if (!dc || !tm) return FALSE;
  QFont font = deviceFont(dc);
  QFontMetrics fm(font);
  *tm = TEXTMETRIC{};
  tm->tmAscent = fm.ascent();
  tm->tmDescent = fm.descent();
  tm->tmHeight = fm.ascent() + fm.descent();
  tm->tmExternalLeading = std::max(0, fm.leading());
  tm->tmInternalLeading = std::max(0, tm->tmHeight - font.pixelSize());
  tm->tmAveCharWidth = fm.averageCharWidth();
  tm->tmMaxCharWidth = fm.maxWidth();
  tm->tmWeight = font.bold() ? FW_BOLD : FW_NORMAL;
  tm->tmItalic = font.italic();
  tm->tmUnderlined = font.underline();
  return TRUE;
}

// The multi-line text call: lines end at CR, LF or CR LF; with word breaking a line that would
// pass the rectangle's width breaks after its last blank (a word wider than the box stays whole).
int DrawText(HDC hdc, const char* text, int n, RECT* r, UINT format) {
  DCObj* dc = dcOf(hdc);
  if (!dc || !r || !text) return 0;
  if (n < 0) n = int(std::strlen(text));
  std::string src(text, size_t(n));
  TEXTMETRIC tm;
  GetTextMetrics(hdc, &tm);
  int lineH = tm.tmHeight + ((format & DT_EXTERNALLEADING) ? tm.tmExternalLeading : 0);
  auto width = [&](const std::string& s) {
    SIZE sz;
    GetTextExtentPoint(hdc, s.data(), int(s.size()), &sz);
    return sz.cx;
  };
  if (format & DT_EXPANDTABS) {
    std::string out;
    for (char c : src) {
      if (c == '\t') out.append(size_t(8 - out.size() % 8), ' ');
      else out.push_back(c);
    }
    src = out;
  }
  std::vector<std::string> lines;
  int boxW = r->right - r->left;
  size_t i = 0;
  // The test includes the end position so that empty text still gives one empty line, and a
  // closing line break gives an empty line after it. The step to size + 1 below is what ends the
  // loop.
  while (i <= src.size()) {
    std::string line;
    size_t j = i;
    if (format & DT_SINGLELINE) {
      for (; j < src.size(); ++j)
        if (src[j] != '\r' && src[j] != '\n') line.push_back(src[j]);
      lines.push_back(line);
      break;
    }
    while (j < src.size() && src[j] != '\r' && src[j] != '\n') ++j;
    line = src.substr(i, j - i);
    size_t next = j;
    if (next < src.size()) next += (src[next] == '\r' && next + 1 < src.size() && src[next + 1] == '\n') ? 2 : 1;
    else next = src.size() + 1;
    if ((format & DT_WORDBREAK) && width(line) > boxW) {
      // Longest prefix that fits, cut after its last blank.
      size_t k = 0, lastBlank = std::string::npos;
      while (k < line.size() && width(line.substr(0, k + 1)) <= boxW) {
        if (line[k] == ' ') lastBlank = k;
        ++k;
      }
      // The blank that no longer fits is still a good place to break, since trailing blanks are
      // trimmed. If "one two" fits but "one two " does not, the cut comes after that blank and the
      // next line starts with the following word.
      if (k < line.size() && line[k] == ' ') lastBlank = k;
      size_t cut = lastBlank != std::string::npos ? lastBlank + 1 : std::max<size_t>(k, 1);
      if (lastBlank == std::string::npos) {
        // A single word wider than the box keeps its characters up to the next blank.
        while (cut < line.size() && line[cut] != ' ') ++cut;
        if (cut < line.size()) ++cut;
      }
      std::string head = line.substr(0, cut);
      while (!head.empty() && head.back() == ' ') head.pop_back();
      lines.push_back(head);
      i += cut;
      continue;
    }
    lines.push_back(line);
    i = next;
  }
  int total = int(lines.size()) * lineH;
  if (format & DT_CALCRECT) {
    int maxW = 0;
    for (auto& l : lines) maxW = std::max(maxW, width(l));
    // With word breaking the width was given by the caller and stays; without it the rectangle
    // shrinks or grows to the longest line. Nothing is drawn in this mode.
    if (!(format & DT_WORDBREAK)) r->right = r->left + maxW;
    r->bottom = r->top + total;
    return total;
  }
  int y = r->top;
  if (format & DT_SINGLELINE) {
    // Vertical placement applies to single-line text. A box 40 high with lines of 16 starts the
    // text 12 below its top.
    if (format & DT_VCENTER) y = r->top + (r->bottom - r->top - lineH) / 2;
    else if (format & DT_BOTTOM) y = r->bottom - lineH;
  }
  // The alignment and clip changed below belong to the caller's DC, so they are saved here and
  // restored after the last line.
  int saved = SaveDC(hdc);
  // The lines are placed by explicit coordinates. An alignment that uses the current position
  // would make TextOut ignore them.
  SetTextAlign(hdc, TA_TOP | TA_LEFT);
  if (!(format & DT_NOCLIP)) IntersectClipRect(hdc, r->left, r->top, r->right, r->bottom);
  for (auto& l : lines) {
    int w = width(l), x = r->left;
    if (format & DT_CENTER) x = r->left + (boxW - w) / 2;
    else if (format & DT_RIGHT) x = r->right - w;
    TextOut(hdc, x, y, l.data(), int(l.size()));
    y += lineH;
  }
  RestoreDC(hdc, saved);
  return total;
}

}  // namespace plat
