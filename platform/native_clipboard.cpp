#include "platform/native_clipboard.h"

#include "platform/cp1252.h"
#include "platform/gdi.h"
#include "platform/handles.h"
#include "platform/window.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace plat {
using namespace detail;

namespace {

struct GlobalObj : Object {
  GlobalObj() : Object(Kind::Global) {}
  std::vector<uint8_t> bytes;
  int locks = 0;
};

GlobalObj* glob(HANDLE h) { return lookup<GlobalObj>(h, Kind::Global); }

DWORD rounded(DWORD size) { return size == 0 ? 16 : ((size + 15) / 16) * 16; }

struct Clip {
  bool open = false;
  HWND opener = 0, owner = 0;
  std::map<UINT, HANDLE> data;
  std::vector<UINT> order;  // the formats of `data` as they were put
  std::map<std::string, UINT> registered;  // lower-case name
  std::map<UINT, std::string> names;
  UINT next = 0xC000;
  bool mirrorDirty = false;
  HWND viewer = nullptr;  // the first window of the clipboard-viewer chain
  DWORD sequence = 0;     // counts the changes of the contents
  // What another program's data last taken in was (its formats and bytes); none while the
  // layer's own data is the system clipboard's.
  std::optional<QByteArray> foreign;
  bool watching = false;        // the system clipboard's change signal is connected
  bool changeReported = false;  // the system said the clipboard changed since the last look
  QElapsedTimer lastLook;
};
Clip& clip() {
  static Clip c;
  return c;
}

bool systemClipboard() {
  return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) &&
         QGuiApplication::platformName() != QLatin1String("offscreen");
}

void freeData(UINT format, HANDLE h) {
  if (format == CF_BITMAP || format == CF_DSPBITMAP) {
    DeleteObject(h);
    return;
  }
  if ((format == CF_METAFILEPICT || format == CF_DSPMETAFILEPICT) && glob(h) &&
      glob(h)->bytes.size() >= sizeof(METAFILEPICT)) {
    METAFILEPICT mp;
    std::memcpy(&mp, glob(h)->bytes.data(), sizeof mp);
    DeleteMetaFile(mp.hMF);
  }
  GlobalFree(h);
}

const char* kOwnerMime = "application/x-sk-clipboard-owner";

// A metafile picture as pixels, for programs that read no metafiles: played at its own size
// (its extents are hundredths of a millimetre, the screen's 96 pixels an inch) on white.
QImage pictureImage(const METAFILEPICT& mp) {
  const int width = mp.xExt * 96 / 2540, height = mp.yExt * 96 / 2540;
  if (width <= 0 || height <= 0 || width > 8192 || height > 8192) return {};
  QImage white(width, height, QImage::Format_RGB32);
  white.fill(Qt::white);
  HBITMAP bitmap = CreateBitmapFromImage(white, false);
  if (!bitmap) return {};
  HDC dc = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(dc, bitmap);
  PlayMetaFile(dc, mp.hMF);
  SelectObject(dc, old);
  DeleteDC(dc);
  QImage out;
  if (const QImage* drawn = BitmapImage(bitmap)) out = drawn->copy();
  DeleteObject(bitmap);
  return out;
}

// Copies the layer's data to the system clipboard as MIME data.
void mirror() {
  if (!systemClipboard()) return;
  auto* md = new QMimeData;
  md->setData(kOwnerMime, QByteArray::number(qint64(QCoreApplication::applicationPid())));
  // In the order the formats were put, as other programs list them.
  for (UINT fmt : clip().order) {
    const HANDLE h = clip().data[fmt];
    if (fmt == CF_TEXT || fmt == CF_OEMTEXT) {
      if (auto* g = glob(h)) md->setText(FromCp1252(std::string_view(reinterpret_cast<const char*>(g->bytes.data()),
                                                                    strnlen(reinterpret_cast<const char*>(g->bytes.data()), g->bytes.size()))));
    } else if (fmt == CF_BITMAP) {
      if (const QImage* img = BitmapImage(h)) md->setImageData(*img);
    } else if (fmt == CF_METAFILEPICT) {
      if (auto* g = glob(h); g && g->bytes.size() >= sizeof(METAFILEPICT)) {
        METAFILEPICT mp;
        std::memcpy(&mp, g->bytes.data(), sizeof mp);
        auto bits = GetMetaFileBits(mp.hMF);
        md->setData("image/x-wmf", QByteArray(reinterpret_cast<const char*>(bits.data()), qsizetype(bits.size())));
        if (!clip().data.count(CF_BITMAP))
          if (QImage img = pictureImage(mp); !img.isNull()) md->setImageData(img);
      }
    } else if (clip().names.count(fmt)) {
      if (auto* g = glob(h))
        md->setData(QString("application/x-sk-") + QString::fromStdString(clip().names[fmt]),
                    QByteArray(reinterpret_cast<const char*>(g->bytes.data()), qsizetype(g->bytes.size())));
    }
  }
  QGuiApplication::clipboard()->setMimeData(md);
  clip().foreign.reset();
}

HANDLE blockOf(const QByteArray& bytes, bool terminate) {
  HANDLE h = GlobalAlloc(GHND, DWORD(bytes.size() + (terminate ? 1 : 0)));
  if (auto* g = glob(h)) std::memcpy(g->bytes.data(), bytes.constData(), size_t(bytes.size()));
  return h;
}

// A metafile picture record drawing the bitmap in its own size: its extents are the size in
// hundredths of a millimetre at the screen's 96 pixels an inch, or, for a picture too large for
// them, the pixel size as a proportion only (negative extents). 0 when it cannot be made.
HANDLE pictureOfBitmap(HBITMAP bitmap, int width, int height) {
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767) return 0;
  HDC source = CreateCompatibleDC(0);
  HGDIOBJ old = SelectObject(source, bitmap);
  HDC recorder = CreateMetaFile(nullptr);
  SetWindowExt(recorder, width, height);
  StretchBlt(recorder, 0, 0, width, height, source, 0, 0, width, height, SRCCOPY);
  HMETAFILE mf = CloseMetaFile(recorder);
  SelectObject(source, old);
  DeleteDC(source);
  if (!mf || mf > 0xFFFF) {
    if (mf) DeleteMetaFile(mf);
    return 0;
  }
  const long w = std::lround(width * 2540.0 / 96), h = std::lround(height * 2540.0 / 96);
  const bool fits = w <= 32767 && h <= 32767;
  const METAFILEPICT mp{MM_ANISOTROPIC, int16_t(fits ? w : -width), int16_t(fits ? h : -height), uint16_t(mf)};
  HANDLE record = GlobalAlloc(GHND, sizeof mp);
  if (!record) {
    DeleteMetaFile(mf);
    return 0;
  }
  std::memcpy(glob(record)->bytes.data(), &mp, sizeof mp);
  return record;
}

// Keeps another program's data of the format, in the order it is taken.
void take(UINT format, HANDLE data) {
  if (!clip().data.count(format)) clip().order.push_back(format);
  clip().data[format] = data;
}

// The formats the layer takes in and their bytes, in one digest: what tells one content of
// the system clipboard from another.
QByteArray contentKey(const QMimeData& md) {
  QCryptographicHash hash(QCryptographicHash::Sha1);
  const QStringList formats = md.formats();
  // One image form stands for the picture (each further one would be converted again).
  QString image;
  for (const QString& format : formats)
    if (format.startsWith(QLatin1String("image/")) && format != QLatin1String("image/x-wmf") &&
        (image.isEmpty() || format == QLatin1String("image/png")))
      image = format;
  for (const QString& format : formats) {
    hash.addData(format.toUtf8());
    if (format != QLatin1String("image/x-wmf") && format != image &&
        !format.startsWith(QLatin1String("application/x-sk-")))
      continue;
    const QByteArray bytes = md.data(format);
    hash.addData(QByteArray::number(bytes.size()));
    hash.addData(bytes);
  }
  if (md.hasText()) hash.addData(md.text().toUtf8());
  return hash.result();
}

// The system clipboard holds this process's own data (the mirror of the layer's).
bool ownData(const QMimeData& md) {
  if (QGuiApplication::clipboard()->ownsClipboard()) return true;
  return md.hasFormat(kOwnerMime) &&
         md.data(kOwnerMime) == QByteArray::number(qint64(QCoreApplication::applicationPid()));
}

// Takes in what another program put on the system clipboard, once for each new content: the
// contents' change count moves only when the system clipboard really changed, so a copy of this
// program's that is newer than the other program's data stays the newest.
void importForeign() {
  if (!systemClipboard()) return;
  QClipboard* system = QGuiApplication::clipboard();
  if (system->ownsClipboard()) return;
  // The other program's data is looked at again when the system says the clipboard changed,
  // and otherwise at most once a second (where no change is reported): the menus ask at every
  // idle moment, and each look fetches the data from the other program.
  Clip& c = clip();
  if (!c.watching) {
    QObject::connect(system, &QClipboard::dataChanged, [] { clip().changeReported = true; });
    c.watching = true;
  }
  if (c.foreign && !c.changeReported && c.lastLook.isValid() && c.lastLook.elapsed() < 1000) return;
  c.changeReported = false;
  c.lastLook.start();
  const QMimeData* md = system->mimeData();
  if (!md || ownData(*md)) return;
  QByteArray key = contentKey(*md);
  if (clip().foreign && *clip().foreign == key) return;
  clip().foreign = std::move(key);
  for (auto& [fmt, h] : clip().data) freeData(fmt, h);
  clip().data.clear();
  clip().order.clear();
  clip().owner = 0;
  ++clip().sequence;
  if (md->hasText()) take(CF_TEXT, blockOf(QByteArray::fromStdString(ToCp1252(md->text())), true));
  if (md->hasImage()) {
    QImage img = qvariant_cast<QImage>(md->imageData());
    if (HBITMAP b = CreateBitmapFromImage(img, false)) {
      take(CF_BITMAP, b);
      // Pixels alone carry no size on paper: a metafile picture of them, at the screen's size,
      // goes with them unless the other program gave a metafile of its own.
      if (!md->hasFormat("image/x-wmf"))
        if (HANDLE picture = pictureOfBitmap(b, img.width(), img.height())) take(CF_METAFILEPICT, picture);
    }
  }
  if (md->hasFormat("image/x-wmf")) {
    QByteArray raw = md->data("image/x-wmf");
    if (HMETAFILE mf = SetMetaFileBits(std::vector<uint8_t>(raw.begin(), raw.end()))) {
      METAFILEPICT mp{MM_ANISOTROPIC, 0, 0, uint16_t(mf)};
      HANDLE g = GlobalAlloc(GHND, sizeof mp);
      std::memcpy(glob(g)->bytes.data(), &mp, sizeof mp);
      take(CF_METAFILEPICT, g);
    }
  }
  for (auto& [fmt, name] : clip().names) {
    QString mime = QString("application/x-sk-") + QString::fromStdString(name);
    if (md->hasFormat(mime)) take(fmt, blockOf(md->data(mime), false));
  }
}

}  // namespace

HANDLE GlobalAlloc(UINT, DWORD size) {
  if (size > 0x7FFFFFF0u) return 0;
  auto g = std::make_unique<GlobalObj>();
  g->bytes.assign(rounded(size), 0);
  return addObject(std::move(g));
}

HANDLE GlobalReAlloc(HANDLE h, DWORD size, UINT) {
  auto* g = glob(h);
  if (!g || size > 0x7FFFFFF0u) return 0;
  g->bytes.resize(rounded(size), 0);
  return h;
}

HANDLE GlobalFree(HANDLE h) {
  if (!glob(h)) return h;
  removeObject(h);
  return 0;
}

void* GlobalLock(HANDLE h) {
  auto* g = glob(h);
  if (!g) return nullptr;
  ++g->locks;
  return g->bytes.data();
}

BOOL GlobalUnlock(HANDLE h) {
  auto* g = glob(h);
  if (!g || g->locks == 0) return FALSE;
  return --g->locks > 0;
}

DWORD GlobalSize(HANDLE h) {
  auto* g = glob(h);
  return g ? DWORD(g->bytes.size()) : 0;
}

BOOL OpenClipboard(HWND owner) {
  Clip& c = clip();
  if (c.open) return FALSE;
  c.open = true;
  c.opener = owner;
  importForeign();
  return TRUE;
}

BOOL CloseClipboard() {
  Clip& c = clip();
  if (!c.open) return FALSE;
  c.open = false;
  const bool changed = c.mirrorDirty;
  if (changed) mirror();
  c.mirrorDirty = false;
  if (changed && c.viewer && IsWindow(c.viewer)) SendMessage(c.viewer, WM_DRAWCLIPBOARD, 0, 0);
  return TRUE;
}

BOOL EmptyClipboard() {
  Clip& c = clip();
  if (!c.open) return FALSE;
  for (auto& [fmt, h] : c.data) freeData(fmt, h);
  c.data.clear();
  c.order.clear();
  c.owner = c.opener;
  ++c.sequence;
  c.mirrorDirty = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Clip& c = clip();
  if (!c.open || format == 0 || !data) return 0;
  bool bitmap = format == CF_BITMAP || format == CF_DSPBITMAP;
  if (bitmap ? !BitmapImage(data) : !glob(data)) return 0;
  if ((format == CF_METAFILEPICT || format == CF_DSPMETAFILEPICT) && GlobalSize(data) < sizeof(METAFILEPICT)) return 0;
  if (format >= 0xC000 && !c.names.count(format)) return 0;
  auto it = c.data.find(format);
  if (it != c.data.end() && it->second != data) freeData(format, it->second);
  if (it == c.data.end()) c.order.push_back(format);
  c.data[format] = data;
  c.mirrorDirty = true;
  ++c.sequence;
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Clip& c = clip();
  if (!c.open) return 0;
  auto it = c.data.find(format);
  return it == c.data.end() ? 0 : it->second;
}

BOOL IsClipboardFormatAvailable(UINT format) {
  if (!clip().open) importForeign();
  return clip().data.count(format) ? TRUE : FALSE;
}

UINT RegisterClipboardFormat(const char* name) {
  if (!name || !*name) return 0;
  Clip& c = clip();
  std::string key = name;
  for (char& ch : key) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  auto it = c.registered.find(key);
  if (it != c.registered.end()) return it->second;
  if (c.next == 0xFFFF) return 0;
  UINT f = c.next++;
  c.registered[key] = f;
  c.names[f] = name;
  // Another program's data is taken in again: it may hold the format just named.
  c.foreign.reset();
  return f;
}

int CountClipboardFormats() { return int(clip().data.size()); }

UINT EnumClipboardFormats(UINT format) {
  const std::vector<UINT>& order = clip().order;
  if (format == 0) return order.empty() ? 0 : order.front();
  auto it = std::find(order.begin(), order.end(), format);
  return it == order.end() || ++it == order.end() ? 0 : *it;
}
HWND GetClipboardOwner() { return clip().owner; }

DWORD GetClipboardSequenceNumber() {
  if (!clip().open) importForeign();
  return clip().sequence;
}

int GetPriorityClipboardFormat(const UINT* formats, int count) {
  if (!clip().open) importForeign();
  if (clip().data.empty()) return 0;
  for (int i = 0; formats && i < count; ++i)
    if (clip().data.count(formats[i])) return int(formats[i]);
  return -1;
}

int GetClipboardFormatName(UINT format, char* name, int size) {
  auto it = clip().names.find(format);
  if (it == clip().names.end() || !name || size <= 0) return 0;
  const size_t n = std::min(it->second.size(), size_t(size - 1));
  std::memcpy(name, it->second.data(), n);
  name[n] = 0;
  return int(n);
}

HWND SetClipboardViewer(HWND viewer) {
  HWND next = clip().viewer;
  clip().viewer = viewer;
  return next == viewer ? nullptr : next;
}

BOOL ChangeClipboardChain(HWND remove, HWND next) {
  Clip& c = clip();
  if (!remove) return FALSE;
  if (c.viewer == remove) {
    c.viewer = next;
    return TRUE;
  }
  if (c.viewer && IsWindow(c.viewer)) SendMessage(c.viewer, WM_CHANGECBCHAIN, reinterpret_cast<WPARAM>(remove), reinterpret_cast<LPARAM>(next));
  return TRUE;
}

}  // namespace plat
