// Metafiles: a metafile DC records each call as a standard metafile record; playing reads the
// records back (every length and index checked against the bits) and makes the same calls.
#include "platform/gdi_internal.h"

#include <QFile>

#include <cstring>
#include <set>

namespace plat {
using namespace detail;

namespace detail {

namespace {
// Handles of metafile DCs still recording. CreateMetaFile adds to it, CloseMetaFile takes out, and
// metaObjectDeleted walks it to tell each open recording that an object is gone.
std::set<HDC>& openMetaDCs() {
  static std::set<HDC> s;
  return s;
}

// Low word first, the order rd32 and the player's c32 expect: 0x00123456 becomes 0x3456, 0x0012.
void put32(std::vector<uint16_t>& w, uint32_t v) {
  w.push_back(uint16_t(v & 0xFFFF));
  w.push_back(uint16_t(v >> 16));
}

// The size counts 16-bit words and includes its own two words and the function word, hence the 3:
// a record with one parameter has size 4. The largest size seen is kept because finish writes it
// into the header.
void appendRecord(MetaRecorder& m, uint16_t func, const std::vector<uint16_t>& params) {
  uint32_t size = uint32_t(params.size()) + 3;
  put32(m.words, size);
  m.words.push_back(func);
  m.words.insert(m.words.end(), params.begin(), params.end());
  m.maxRecord = std::max(m.maxRecord, size);
}

// A packed device-independent bitmap: 40-byte header, colour table, bottom-up rows.
std::vector<uint16_t> packDib(const QImage& img, bool mono) {
  int w = img.width(), h = img.height(), bpp = mono ? 1 : 24;
  // Rows are padded to whole 32-bit units: 3 pixels at 24 bits are 72 bits, so (72 + 31) / 32 = 3
  // units, 12 bytes. unpackDib computes the same stride, and the two must agree.
  int stride = ((w * bpp + 31) / 32) * 4;
  std::vector<uint8_t> b(40 + (mono ? 8 : 0) + size_t(stride) * size_t(h), 0);
  auto p32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i)); };
  p32(0, 40);
  p32(4, uint32_t(w));
  p32(8, uint32_t(h));
  b[12] = 1;
  b[14] = uint8_t(bpp);
  p32(20, uint32_t(stride * h));
  size_t bits = 40;
  // The colour count in the header stays 0, which a reader takes as the full table for the depth,
  // here two entries of 4 bytes. That is why the mono pixels start at 40 + 8 = 48.
  if (mono) {
    b[44] = b[45] = b[46] = 0xFF;  // entry 0 black, entry 1 white
    bits = 48;
  }
  for (int y = 0; y < h; ++y) {
    size_t row = bits + size_t(h - 1 - y) * size_t(stride);
    for (int x = 0; x < w; ++x) {
      QRgb px = img.pixel(x, y);
      if (mono) {
        // Exact white sets the bit; every other colour stays 0 and so turns black. The leftmost
        // pixel is the highest bit of its byte.
        if ((px & 0xFFFFFF) == 0xFFFFFF) b[row + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
      } else {
        b[row + size_t(x) * 3] = uint8_t(qBlue(px));
        b[row + size_t(x) * 3 + 1] = uint8_t(qGreen(px));
        b[row + size_t(x) * 3 + 2] = uint8_t(qRed(px));
      }
    }
  }
  if (b.size() % 2) b.push_back(0);
  std::vector<uint16_t> out(b.size() / 2);
  for (size_t i = 0; i < out.size(); ++i) out[i] = uint16_t(b[2 * i] | (b[2 * i + 1] << 8));
  return out;
}

// Builds the parameters of the record that recreates obj and sets func to its function number. For
// an unknown handle or a kind not handled here func stays as the caller set it, which metaSelect
// uses as the sign that there is nothing to record.
std::vector<uint16_t> createRecordFor(HGDIOBJ obj, uint16_t& func) {
  std::vector<uint16_t> p;
  Object* o = findObject(obj);
  if (!o) return p;
  if (o->kind == Kind::Pen) {
    auto* pen = static_cast<PenObj*>(o);
    func = 0x02FA;
    p = {uint16_t(pen->style), uint16_t(pen->width), 0};
    put32(p, pen->color);
  } else if (o->kind == Kind::Brush) {
    auto* br = static_cast<BrushObj*>(o);
    if (br->style == BS_PATTERN) {
      func = 0x0142;
      QImage img(8, 8, QImage::Format_RGB32);
      // A mono pattern has one byte per row with the highest bit leftmost: a row byte of 0x80
      // gives a white pixel at x = 0 and black ones for the rest.
      for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
          img.setPixel(x, y, 0xFF000000u | (br->mono ? (((br->bits[size_t(y)] >> (7 - x)) & 1) ? 0xFFFFFFu : 0u)
                                                      : br->colors[size_t(y * 8 + x)]));
      // BS_PATTERN marks a monochrome pattern drawn in text and background colours.
      p = {uint16_t(br->mono ? BS_PATTERN : 5), 0};
      auto dib = packDib(img, br->mono);
      p.insert(p.end(), dib.begin(), dib.end());
    } else {
      func = 0x02FC;
      p = {uint16_t(br->style)};
      put32(p, br->color);
      p.push_back(0);
    }
  } else if (o->kind == Kind::Font) {
    func = 0x02FB;
    const auto* lf = &static_cast<FontObj*>(o)->lf;
    uint8_t raw[50];
    std::memcpy(raw, lf, 50);
    for (int i = 0; i < 25; ++i) p.push_back(uint16_t(raw[2 * i] | (raw[2 * i + 1] << 8)));
  }
  return p;
}
}  // namespace

// Does nothing unless dc is a metafile DC that is recording, so a null or ordinary DC may be
// passed.
void metaRecord(DCObj* dc, uint16_t func, const std::vector<uint16_t>& params) {
  if (dc && dc->type == DCObj::MetaDC && dc->meta) appendRecord(*dc->meta, func, params);
}

// Records a selection. An object gets its creation record the first time it is selected, not when
// the program creates it; later selections name its slot alone.
void metaSelect(DCObj* dc, HGDIOBJ obj) {
  if (!dc || dc->type != DCObj::MetaDC || !dc->meta) return;
  MetaRecorder& m = *dc->meta;
  size_t slot = 0;
  bool found = false;
  for (size_t i = 0; i < m.objs.size(); ++i)
    if (m.objs[i] == obj) { slot = i; found = true; break; }
  if (!found) {
    uint16_t func = 0;
    auto params = createRecordFor(obj, func);
    // Without a creation record the player would have no slot to select, so nothing at all is
    // written.
    if (!func) return;
    appendRecord(m, func, params);
    // The lowest free slot is taken, or a new one at the end. Player::addToTable follows the same
    // rule, and the slot numbers in the records are right only while both do. After slot 0 of
    // {pen, brush} is deleted, a new font lands in slot 0 on both sides.
    slot = m.objs.size();
    for (size_t i = 0; i < m.objs.size(); ++i)
      if (!m.objs[i]) { slot = i; break; }
    if (slot == m.objs.size()) m.objs.push_back(obj);
    else m.objs[slot] = obj;
  }
  appendRecord(m, 0x012D, {uint16_t(slot)});
}

// Writes a delete record into each open recording that uses the object and frees its slot. Without
// clearing the slot, a later object with the same handle value would be taken for the old one and
// get no creation record.
void metaObjectDeleted(HGDIOBJ obj) {
  for (HDC h : openMetaDCs()) {
    DCObj* dc = dcOf(h);
    if (!dc || !dc->meta) continue;
    auto& objs = dc->meta->objs;
    for (size_t i = 0; i < objs.size(); ++i)
      if (objs[i] == obj) {
        appendRecord(*dc->meta, 0x01F0, {uint16_t(i)});
        objs[i] = 0;
      }
  }
}

void metaBlt(DCObj* dc, int x, int y, int w, int h, const QImage& src, bool mono, int sx, int sy,
             int sw, int sh, DWORD rop) {
  if (!dc || dc->type != DCObj::MetaDC || !dc->meta) return;
  std::vector<uint16_t> p;
  put32(p, rop);
  // The order is that of the 0x0B41 case in PlayMetaFile, last argument first: after the two words
  // of rop come sh at word 2 through x at word 9, and the bitmap starts at word 10. Values are cut
  // to 16 bits.
  for (int v : {sh, sw, sy, sx, h, w, y, x}) p.push_back(uint16_t(int16_t(v)));
  auto dib = packDib(src, mono);
  p.insert(p.end(), dib.begin(), dib.end());
  appendRecord(*dc->meta, 0x0B41, p);
}

}  // namespace detail

namespace {

constexpr size_t kHeaderBytes = 18;

uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t rd32(const uint8_t* p) { return uint32_t(rd16(p)) | (uint32_t(rd16(p + 2)) << 16); }

// Checks the header and that every record lies within the bits; answers the object count.
bool validBits(const std::vector<uint8_t>& b, int* objects = nullptr) {
  if (b.size() < kHeaderBytes) return false;
  uint16_t type = rd16(&b[0]), hdr = rd16(&b[2]), ver = rd16(&b[4]);
  if ((type != 1 && type != 2) || hdr != 9 || (ver != 0x0100 && ver != 0x0300)) return false;
  size_t at = kHeaderBytes;
  // A record needs six bytes for its size and function. A function of 0 ends the walk, and so does
  // running out of bytes, so fewer than six left over are ignored.
  while (at + 6 <= b.size()) {
    uint32_t words = rd32(&b[at]);
    uint16_t func = rd16(&b[at + 4]);
    // A size below 3 could not cover the record's own head and, at 0, would keep the loop in
    // place. The upper bound divides the bytes left instead of multiplying the size, so a huge
    // size cannot overflow: with 10 bytes left, at most 5 words pass.
    if (words < 3 || words > (b.size() - at) / 2) return false;
    at += size_t(words) * 2;
    if (func == 0) break;
  }
  if (objects) *objects = rd16(&b[10]);
  return true;
}

HMETAFILE makeMetafile(std::vector<uint8_t> bits) {
  auto o = std::make_unique<MetafileObj>();
  o->bits = std::move(bits);
  return addObject(std::move(o));
}

// Closes the recording with an end record and puts the header in front. The end record goes in
// first so that the total and the largest size include it: an empty recording has 3 words, a total
// of 9 + 3 = 12, and 24 bytes.
std::vector<uint8_t> finish(MetaRecorder& m, uint16_t type) {
  appendRecord(m, 0, {});
  std::vector<uint8_t> out(kHeaderBytes + m.words.size() * 2);
  auto w16 = [&](size_t at, uint16_t v) { out[at] = uint8_t(v); out[at + 1] = uint8_t(v >> 8); };
  uint32_t total = uint32_t(9 + m.words.size());
  w16(0, type);
  w16(2, 9);
  w16(4, 0x0300);
  w16(6, uint16_t(total & 0xFFFF));
  w16(8, uint16_t(total >> 16));
  // Freed slots stay in objs, so its size is the highest number of slots in use at once, not the
  // number of objects created. The player sizes its table from this.
  w16(10, uint16_t(std::min<size_t>(m.objs.size(), 0xFFFF)));
  w16(12, uint16_t(m.maxRecord & 0xFFFF));
  w16(14, uint16_t(m.maxRecord >> 16));
  w16(16, 0);
  for (size_t i = 0; i < m.words.size(); ++i) w16(kHeaderBytes + 2 * i, m.words[i]);
  return out;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bits) {
  QFile f(QString::fromStdString(path));
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // A short write counts as a failure, the same as a file that cannot be opened.
  return f.write(reinterpret_cast<const char*>(bits.data()), qint64(bits.size())) == qint64(bits.size());
}

// Reads a packed DIB from the words of a record; false when it does not fit.
bool unpackDib(const uint8_t* p, size_t n, QImage& out, bool& mono) {
  if (n < 40) return false;
  uint32_t hs = rd32(p);
  if (hs < 40 || hs > n) return false;
  int32_t w = int32_t(rd32(p + 4)), h = int32_t(rd32(p + 8));
  uint16_t bpp = rd16(p + 14);
  uint32_t comp = rd32(p + 16), used = rd32(p + 32);
  // A negative height marks rows stored from the top down; otherwise the bottom row comes first.
  bool topDown = h < 0;
  if (topDown) h = -h;
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767 || comp != 0) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  // A count of 0 means the full table for the depth: 2, 16 or 256 entries. Depths above 8 bits are
  // read without a table.
  size_t colours = bpp <= 8 ? (used ? used : (1u << bpp)) : 0;
  if (colours > 256) return false;
  size_t table = hs, bits = table + colours * 4;
  size_t stride = ((size_t(w) * bpp + 31) / 32) * 4;
  // The first test must come first, since n - bits would wrap around if the table already ran past
  // the end.
  if (bits > n || stride * size_t(h) > n - bits) return false;
  std::vector<QRgb> pal(colours);
  for (size_t i = 0; i < colours; ++i)
    pal[i] = qRgb(p[table + 4 * i + 2], p[table + 4 * i + 1], p[table + 4 * i]);
  // Mono means one bit per pixel with exactly black and then white, as packDib writes it. A
  // two-colour bitmap with other colours counts as a colour image.
  mono = bpp == 1 && colours == 2 && (pal[0] & 0xFFFFFF) == 0 && (pal[1] & 0xFFFFFF) == 0xFFFFFF;
  out = QImage(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = p + bits + size_t(topDown ? y : h - 1 - y) * stride;
    for (int x = 0; x < w; ++x) {
      QRgb c;
      if (bpp == 24 || bpp == 32) {
        const uint8_t* q = row + size_t(x) * (bpp / 8);
        c = qRgb(q[2], q[1], q[0]);
      } else {
        size_t bit = size_t(x) * bpp;
        // Pixels are packed from the high bits down. At 4 bits, x = 0 shifts by 4 and takes the
        // upper half of the byte, x = 1 shifts by 0 and takes the lower half. An index beyond the
        // table is drawn black.
        unsigned idx = (row[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        c = idx < colours ? pal[idx] : qRgb(0, 0, 0);
      }
      out.setPixel(x, y, c | 0xFF000000u);
    }
  }
  return true;
}

// State of one playback. table maps the slot numbers in the records to live handles, with 0 for a
// free slot; created lists the handles that PlayMetaFile must still delete; ok turns false once a
// record could not be carried out.
struct Player {
  HDC hdc;
  std::vector<HGDIOBJ> table;
  std::vector<HGDIOBJ> created;
  bool ok = true;

  // Takes the lowest free slot, as metaSelect does when recording, and grows past the header's
  // count if needed. Answers -1 when the table has reached the limit of 16-bit slot numbers.
  int addToTable(HGDIOBJ obj) {
    for (size_t i = 0; i < table.size(); ++i)
      if (!table[i]) { table[i] = obj; return int(i); }
    if (table.size() >= 0xFFFF) return -1;
    table.push_back(obj);
    return int(table.size() - 1);
  }
};

// Brings back the sign of a coordinate stored as an unsigned word: 0xFFFF is -1.
int16_t s16(const uint16_t* p, size_t i) { return int16_t(p[i]); }

}  // namespace

// Opens a recording. With a null or empty path the metafile stays in memory; otherwise
// CloseMetaFile also writes it to that file.
HDC CreateMetaFile(const char* path) {
  auto dc = std::make_unique<DCObj>();
  dc->type = DCObj::MetaDC;
  initDCState(dc.get());
  dc->meta = std::make_unique<MetaRecorder>();
  if (path) dc->metaPath = path;
  HDC h = addObject(std::move(dc));
  openMetaDCs().insert(h);
  return h;
}

HMETAFILE CloseMetaFile(HDC hdc) {
  DCObj* dc = dcOf(hdc);
  if (!dc || dc->type != DCObj::MetaDC || !dc->meta) return 0;
  bool toFile = !dc->metaPath.empty();
  // The bits and the path are taken out before removeObject, because dc must not be used after it.
  // The DC is gone even when writing the file then fails and 0 is answered.
  std::vector<uint8_t> bits = finish(*dc->meta, toFile ? 2 : 1);
  std::string path = dc->metaPath;
  openMetaDCs().erase(hdc);
  removeObject(hdc);
  if (toFile && !writeFile(path, bits)) return 0;
  return makeMetafile(std::move(bits));
}

HMETAFILE GetMetaFile(const char* path) {
  if (!path) return 0;
  QFile f(QString::fromLocal8Bit(path));
  // A file over 1 GiB is refused before any of it is read.
  if (!f.open(QIODevice::ReadOnly) || f.size() > (qint64(1) << 30)) return 0;
  QByteArray data = f.readAll();
  std::vector<uint8_t> bits(data.begin(), data.end());
  return SetMetaFileBits(bits);
}

// The new metafile has its own copy of the bits, so either one can be deleted without touching the
// other. If a path is given and cannot be written, no copy is made.
HMETAFILE CopyMetaFile(HMETAFILE mf, const char* path) {
  auto* m = lookup<MetafileObj>(mf, Kind::Metafile);
  if (!m) return 0;
  if (path && !writeFile(path, m->bits)) return 0;
  return makeMetafile(m->bits);
}

BOOL DeleteMetaFile(HMETAFILE mf) {
  if (!lookup<MetafileObj>(mf, Kind::Metafile)) return FALSE;
  removeObject(mf);
  return TRUE;
}

std::vector<uint8_t> GetMetaFileBits(HMETAFILE mf) {
  auto* m = lookup<MetafileObj>(mf, Kind::Metafile);
  return m ? m->bits : std::vector<uint8_t>{};
}

HMETAFILE SetMetaFileBits(const std::vector<uint8_t>& bits) {
  if (!validBits(bits)) return 0;
  return makeMetafile(bits);
}

bool IsMetaFileDC(HDC hdc) {
  DCObj* dc = dcOf(hdc);
  return dc && dc->type == DCObj::MetaDC;
}

// Plays the records in order through the ordinary drawing calls. A bad record does not stop the
// playback, it only makes the answer FALSE. The pen, brush and font of the DC are put back at the
// end; mapping, colours and other settings stay as the records left them.
BOOL PlayMetaFile(HDC hdc, HMETAFILE mf) {
  DCObj* dc = dcOf(hdc);
  auto* m = lookup<MetafileObj>(mf, Kind::Metafile);
  int objects = 0;
  if (!dc || !m || !validBits(m->bits, &objects)) return FALSE;
  const std::vector<uint8_t> bits = m->bits;  // the metafile may be deleted by what we call
  Player pl{hdc, std::vector<HGDIOBJ>(size_t(objects), 0), {}};
  HGDIOBJ oldPen = dc->st.pen, oldBrush = dc->st.brush, oldFont = dc->st.font;
  size_t at = kHeaderBytes;
  std::vector<uint16_t> w;
  while (at + 6 <= bits.size()) {
    uint32_t words = rd32(&bits[at]);
    uint16_t func = rd16(&bits[at + 4]);
    if (func == 0) break;
    // Cannot wrap, since validBits has refused sizes below 3.
    size_t np = words - 3;
    w.resize(np);
    for (size_t i = 0; i < np; ++i) w[i] = rd16(&bits[at + 6 + 2 * i]);
    // Strings and bitmaps are read as bytes from here, numbers from the decoded words in w.
    const uint8_t* raw = &bits[at + 6];
    // Moved on before the switch, so that any break below goes straight to the next record.
    at += size_t(words) * 2;
    // Records whose parameters do not fit are skipped and make the answer FALSE.
    auto need = [&](size_t k) {
      if (np >= k) return true;
      pl.ok = false;
      return false;
    };
    const uint16_t* p = w.data();
    auto c32 = [&](size_t i) { return COLORREF(p[i] | (uint32_t(p[i + 1]) << 16)); };
    switch (func) {
      case 0x0201: if (need(2)) SetBkColor(hdc, c32(0)); break;
      case 0x0102: if (need(1)) SetBkMode(hdc, s16(p, 0)); break;
      case 0x0103: if (need(1)) SetMapMode(hdc, s16(p, 0)); break;
      case 0x0104: if (need(1)) SetROP2(hdc, s16(p, 0)); break;
      case 0x0209: if (need(2)) SetTextColor(hdc, c32(0)); break;
      case 0x012E: if (need(1)) SetTextAlign(hdc, p[0]); break;
      // Parameters are stored last argument first, here and in most cases below: an origin of x
      // 10, y 20 is stored as {20, 10}, so x is word 1 and y is word 0.
      case 0x020B: if (need(2)) SetWindowOrg(hdc, s16(p, 1), s16(p, 0)); break;
      case 0x020C: if (need(2)) SetWindowExt(hdc, s16(p, 1), s16(p, 0)); break;
      case 0x020D: if (need(2)) SetViewportOrg(hdc, s16(p, 1), s16(p, 0)); break;
      case 0x020E: if (need(2)) SetViewportExt(hdc, s16(p, 1), s16(p, 0)); break;
      case 0x020F:
        if (need(2)) { POINT o = GetWindowOrg(hdc); SetWindowOrg(hdc, o.x + s16(p, 1), o.y + s16(p, 0)); }
        break;
      case 0x0211:
        if (need(2)) { POINT o = GetViewportOrg(hdc); SetViewportOrg(hdc, o.x + s16(p, 1), o.y + s16(p, 0)); }
        break;
      case 0x0213: if (need(2)) LineTo(hdc, s16(p, 1), s16(p, 0)); break;
      case 0x0214: if (need(2)) MoveTo(hdc, s16(p, 1), s16(p, 0)); break;
      case 0x0416: if (need(4)) IntersectClipRect(hdc, s16(p, 3), s16(p, 2), s16(p, 1), s16(p, 0)); break;
      case 0x0418: if (need(4)) Ellipse(hdc, s16(p, 3), s16(p, 2), s16(p, 1), s16(p, 0)); break;
      case 0x041B: if (need(4)) Rectangle(hdc, s16(p, 3), s16(p, 2), s16(p, 1), s16(p, 0)); break;
      case 0x061C:
        if (need(6)) RoundRect(hdc, s16(p, 5), s16(p, 4), s16(p, 3), s16(p, 2), s16(p, 1), s16(p, 0));
        break;
      case 0x061D:
        if (need(6)) PatBlt(hdc, s16(p, 5), s16(p, 4), s16(p, 3), s16(p, 2), c32(0));
        break;
      case 0x001E: SaveDC(hdc); break;
      case 0x0127: if (need(1)) RestoreDC(hdc, s16(p, 0)); break;
      case 0x041F: if (need(4)) SetPixel(hdc, s16(p, 3), s16(p, 2), c32(0)); break;
      case 0x0521: {
        if (!need(1)) break;
        // The string is padded to whole words, with y and x behind it: 3 characters take 2 words,
        // so y is word 3, x is word 4, and the record needs 5 words.
        size_t n = p[0], strWords = (n + 1) / 2;
        if (!need(1 + strWords + 2)) break;
        std::string s(reinterpret_cast<const char*>(raw + 2), n);
        TextOut(hdc, s16(p, 2 + strWords), s16(p, 1 + strWords), s.data(), int(n));
        break;
      }
      case 0x0A32: {  // y, x, count, options, [rectangle], string
        if (!need(4)) break;
        // With either of these option bits set, a rectangle of four words stands before the
        // string. It is skipped, not applied.
        size_t n = p[2], off = (p[3] & 0x0006) ? 8 : 4;
        if (!need(off + (n + 1) / 2)) break;
        std::string s(reinterpret_cast<const char*>(raw + 2 * off), n);
        TextOut(hdc, s16(p, 1), s16(p, 0), s.data(), int(n));
        break;
      }
      case 0x0324:
      case 0x0325: {
        if (!need(1)) break;
        size_t n = p[0];
        // Checked before the points are allocated, so the count cannot ask for more than the
        // record holds.
        if (!need(1 + 2 * n)) break;
        std::vector<POINT> pts(n);
        for (size_t i = 0; i < n; ++i) pts[i] = {s16(p, 1 + 2 * i), s16(p, 2 + 2 * i)};
        if (func == 0x0324) Polygon(hdc, pts.data(), int(n));
        else Polyline(hdc, pts.data(), int(n));
        break;
      }
      case 0x012D:
        if (need(1) && p[0] < pl.table.size() && pl.table[p[0]]) SelectObject(hdc, pl.table[p[0]]);
        else pl.ok = false;
        break;
      case 0x01F0:
        if (need(1) && p[0] < pl.table.size() && pl.table[p[0]]) {
          HGDIOBJ obj = pl.table[p[0]];
          pl.table[p[0]] = 0;
          // An object still selected is first replaced by a stock one, so that DeleteObject does
          // not get one the DC is using.
          if (dc->st.pen == obj) SelectObject(hdc, GetStockObject(BLACK_PEN));
          if (dc->st.brush == obj) SelectObject(hdc, GetStockObject(WHITE_BRUSH));
          if (dc->st.font == obj) SelectObject(hdc, GetStockObject(SYSTEM_FONT));
          DeleteObject(obj);
          // Taken off the list, or the loop at the end would delete the handle a second time.
          std::erase(pl.created, obj);
        }
        break;
      // Every one of these records fills a slot, also when its object cannot be made or its kind
      // is not supported, because later records count on the numbering.
      case 0x02FA: case 0x02FC: case 0x02FB: case 0x0142: case 0x01F9: case 0x00F7: case 0x06FF: {
        HGDIOBJ obj = 0;
        if (func == 0x02FA && need(5)) obj = CreatePen(s16(p, 0), s16(p, 1), c32(3));
        else if (func == 0x02FC && need(3)) {
          if (p[0] == BS_NULL) obj = CreateSolidBrush(0), static_cast<BrushObj*>(findObject(obj))->style = BS_NULL;
          else obj = CreateSolidBrush(c32(1));
        } else if (func == 0x02FB && need(9)) {
          LOGFONT lf;
          uint8_t rawlf[50] = {};
          // A shorter record is allowed: the bytes it lacks stay 0, and the face name is then
          // ended by force.
          std::memcpy(rawlf, raw, std::min<size_t>(50, np * 2));
          std::memcpy(&lf, rawlf, 50);
          lf.lfFaceName[31] = 0;
          obj = CreateFontIndirect(&lf);
        } else if (func == 0x0142 && need(2)) {
          QImage img;
          bool mono = false;
          if (unpackDib(raw + 4, (np - 2) * 2, img, mono)) {
            // Both the record's style and the bitmap itself must say mono; otherwise the pattern
            // keeps its own colours.
            HBITMAP bm = CreateBitmapFromImage(img, p[0] == BS_PATTERN && mono);
            obj = CreatePatternBrush(bm);
            DeleteObject(bm);
          } else {
            pl.ok = false;
          }
        }
        if (!obj) obj = CreateSolidBrush(0);  // keeps the object indexes in step
        // Listed even if the table turns out to be full, so the object is still deleted at the
        // end.
        pl.created.push_back(obj);
        if (pl.addToTable(obj) < 0) pl.ok = false;
        break;
      }
      case 0x0B41:
      case 0x0940: {
        bool stretch = func == 0x0B41;
        // The words before the bitmap: two for rop plus eight or six coordinates. The 20 added
        // below are the 40 bytes of the smallest bitmap header.
        size_t fixed = stretch ? 10 : 8;
        if (!need(fixed + 20)) break;
        DWORD rop = c32(0);
        int sh, sw, sy, sx, h, wd, y, x;
        if (stretch) {
          sh = s16(p, 2); sw = s16(p, 3); sy = s16(p, 4); sx = s16(p, 5);
          h = s16(p, 6); wd = s16(p, 7); y = s16(p, 8); x = s16(p, 9);
        } else {
          sy = s16(p, 2); sx = s16(p, 3); h = s16(p, 4); wd = s16(p, 5); y = s16(p, 6); x = s16(p, 7);
          // The unstretched form stores no source size, so it equals the target size.
          sh = h; sw = wd;
        }
        QImage img;
        bool mono = false;
        if (!unpackDib(raw + 2 * fixed, (np - fixed) * 2, img, mono)) {
          pl.ok = false;
          break;
        }
        HBITMAP bm = CreateBitmapFromImage(img, mono);
        HDC mem = CreateCompatibleDC(0);
        HGDIOBJ old = SelectObject(mem, bm);
        StretchBlt(hdc, x, y, wd, h, mem, sx, sy, sw, sh, rop);
        // The bitmap is selected out first, so that it is no longer in use when it is deleted.
        SelectObject(mem, old);
        DeleteDC(mem);
        DeleteObject(bm);
        break;
      }
      default: break;  // records without effect here (palettes, escapes, modes we ignore)
    }
  }
  // The caller's objects go back before the loop below deletes those the records created and did
  // not delete themselves.
  SelectObject(hdc, oldPen);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldFont);
  for (HGDIOBJ obj : pl.created) DeleteObject(obj);
  return pl.ok ? TRUE : FALSE;
}

}  // namespace plat
