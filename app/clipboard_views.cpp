#include "app/clipboard_views.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/native_clipboard.h"
#include "platform/gdi.h"
#include "toolbox/failure.h"
#include "toolbox/pictures.h"

using namespace plat;

namespace {

// Copies the block's bytes into the destination (resized to them); answers the size.
int32_t CopyInto(Handle source, Handle destination) {
  const uint32_t size = source ? GetHandleSize(source) : 0;
  if (destination) {
    SetHandleSizeOrFail(destination, size);
    if (size) std::memcpy(HandleData(destination), HandleData(source), size);
  }
  return int32_t(size);
}

METAFILEPICT RecordOf(Handle record) {
  METAFILEPICT mp;
  if (record && GetHandleSize(record) >= sizeof mp) std::memcpy(&mp, HandleData(record), sizeof mp);
  return mp;
}

}  // namespace

// ---- the scrap view ----

TScrapView::~TScrapView() { fScrap = FreeHandle(fScrap); }

void TScrapView::IScrapView(Handle scrap, TView* sourceView) {
  fScrap = scrap;
  fSourceView = sourceView;
  OnFailure(
      [&] {
        SKLongPoint at{0, 0}, size{0, 0};
        InitView(this, nullptr, nullptr, at, size, kSizeFromExtent, kSizeFromExtent);
        fScrapType = kScrapPrivate;
        if (fScrap) return;
        fScrap = AllocHandle(0);
        FailIfNull(fScrap);
        FailOnError(skGetClipboard(fScrap, kScrapPrivate));
      },
      [&](const Failure&) { Free(); });
}

int32_t TScrapView::ReadClipboard(Handle destination, FourCharCode type) {
  if (type != kScrapPrivate) return TView::ReadClipboard(destination, type);
  return CopyInto(fScrap, destination);
}

void TScrapView::WriteToClipboard() {
  if (fScrap) FailOnError(skPutClipboard(fScrapType, fScrap));
}

void TScrapView::Resize(int32_t h, int32_t v, bool invalidate) {
  // A scrap view made for the clipboard has no port and so nothing to invalidate.
  if (fPort) InvalidateView();
  TView::Resize(h, v, invalidate);
  if (fPort) InvalidateView();
}

// ---- the program's clip view ----

TSKClipView* NewClipView() { return new (std::nothrow) TSKClipView; }

TSKClipView::~TSKClipView() {
  for (int i = 0; i < 2; ++i)
    if (fRepBlocks[i] != fPictureRecord) fRepBlocks[i] = FreeHandle(fRepBlocks[i]);
  FreePictureCopy();
  fPictureRecord = FreeHandle(fPictureRecord);
}

void TSKClipView::ISKClipView(Handle scrap, TView* sourceView) {
  fScrap = scrap;
  for (int i = 0; i < 2; ++i) {
    fRepTypes[i] = kNoScrapType;
    fRepBlocks[i] = nullptr;
  }
  fPictureRecord = AllocHandle(sizeof(METAFILEPICT));
  if (!fPictureRecord) {
    Free();
    RaiseFailure(kMemFullErr, 0);
  }
  std::memset(HandleData(fPictureRecord), 0, sizeof(METAFILEPICT));
  IScrapView(scrap, sourceView);
}

void TSKClipView::FreePictureCopy() {
  if (!fPictureRecord || GetHandleSize(fPictureRecord) < sizeof(METAFILEPICT)) return;
  METAFILEPICT mp = RecordOf(fPictureRecord);
  if (mp.hMF) DeleteMetaFile(HMETAFILE(mp.hMF));
  mp.hMF = 0;
  std::memcpy(HandleData(fPictureRecord), &mp, sizeof mp);
}

bool TSKClipView::AddToScrap(FourCharCode type, void* data) {
  int slot = -1;
  for (int i = 0; i < 2 && slot < 0; ++i)
    if (fRepTypes[i] == kNoScrapType || fRepTypes[i] == type) slot = i;
  if (type != kScrapPict) {
    auto* block = static_cast<Handle>(data);
    if (!block) return false;
    if (slot < 0) {
      FreeHandle(block);
      return false;
    }
    if (fRepTypes[slot] == type && fRepBlocks[slot] != block) FreeHandle(fRepBlocks[slot]);
    fRepTypes[slot] = type;
    fRepBlocks[slot] = block;
    return true;
  }
  // The picture's own metafile is played into a copy the view keeps; the record holds the
  // copy, and a picture added again replaces the copy in the same record.
  const auto* picture = static_cast<const SKPicture*>(data);
  if (slot < 0 || !picture || !picture->metafile || !fPictureRecord) return slot >= 0 && fRepTypes[slot] == type;
  HDC recorder = CreateMetaFile(nullptr);
  const bool played = recorder && PlayMetaFile(recorder, picture->metafile);
  HMETAFILE copy = recorder ? CloseMetaFile(recorder) : 0;
  if (!played || !copy || copy > 0xFFFF) {
    if (copy) DeleteMetaFile(copy);
    return fRepTypes[slot] == type;
  }
  FreePictureCopy();
  const METAFILEPICT mp{MM_ISOTROPIC, picture->xExt, picture->yExt, uint16_t(copy)};
  std::memcpy(HandleData(fPictureRecord), &mp, sizeof mp);
  fRepTypes[slot] = type;
  fRepBlocks[slot] = fPictureRecord;
  return true;
}

bool TSKClipView::ContainsClipType(FourCharCode type) {
  return type == fScrapType || type == fRepTypes[0] || type == fRepTypes[1];
}

int32_t TSKClipView::ReadClipboard(Handle destination, FourCharCode type) {
  // Pastes inside the program read every representation from the view itself, while no newer
  // data has reached the system clipboard.
  for (int i = 0; i < 2; ++i)
    if (type != kNoScrapType && type != fScrapType && fRepTypes[i] == type) return CopyInto(fRepBlocks[i], destination);
  return TScrapView::ReadClipboard(destination, type);
}

void TSKClipView::WriteToClipboard() {
  if (!skEmptyClipboard()) return;
  TScrapView::WriteToClipboard();
  for (int i = 0; i < 2; ++i)
    if (fRepTypes[i] != kNoScrapType) FailOnError(skPutClipboard(fRepTypes[i], fRepBlocks[i]));
}

// ---- the clipboard viewer ----

TClipboardView* NewClipboardView() { return new (std::nothrow) TClipboardView; }

void TClipboardView::IClipboardView(TView* superView) {
  OnFailure(
      [&] {
        SKLongPoint at{0, 0}, size{200, 200};
        InitView(this, nullptr, superView, at, size, kSizeFromExtent, kSizeFromExtent);
        if (fOwlView && fOwlView->fHWindow) fOwlView->JoinClipboardChain();
      },
      [&](const Failure&) { Free(); });
}

void TClipboardView::SuperViewChangedSize(SKLongPoint, bool) {
  AdjustViewSize();
  InvalidateView();
}

void TClipboardView::Draw(const SKRect&) { DrawClipboard(); }

namespace {

// The formats the viewer shows, best first.
constexpr UINT kViewerPriority[] = {CF_BITMAP, CF_DIB, CF_DSPBITMAP, CF_DSPMETAFILEPICT, CF_METAFILEPICT,
                                    CF_OEMTEXT, CF_DSPTEXT, CF_TEXT, CF_DIF, CF_OWNERDISPLAY, CF_PALETTE,
                                    CF_RIFF, CF_SYLK, CF_TIFF, CF_WAVE};

// A text in one line at the view's top left.
void DrawLine(HDC dc, const char* text, int length) { TextOut(dc, 0, 0, text, length); }

// The viewport of a metafile picture in the isotropic and anisotropic modes: the view's size
// for extent 0, hundredths of a millimetre for a positive extent, and the largest whole
// multiple of the proportion that fits the view for a negative one (32-bit arithmetic).
SIZE PictureViewport(HDC dc, const METAFILEPICT& mp, int32_t width, int32_t height) {
  const int32_t hres = GetDeviceCaps(dc, HORZRES), vres = GetDeviceCaps(dc, VERTRES);
  const int32_t hsize = std::max(GetDeviceCaps(dc, HORZSIZE), 1), vsize = std::max(GetDeviceCaps(dc, VERTSIZE), 1);
  const int32_t x = mp.xExt, y = mp.yExt;
  if (x == 0) return {width, height};
  if (x > 0) return {x * hres / hsize / 100, y * vres / vsize / 100};
  int32_t scale = hres > 0 ? width * hsize * 100 / hres / -x : 0;
  if (y < 0 && vres > 0) scale = std::min(scale, height * vsize * 100 / vres / -y);
  return {-x * scale * hres / hsize / 100, -y * scale * vres / vsize / 100};
}

void DrawMetafilePicture(HDC dc, HANDLE data, int32_t width, int32_t height) {
  if (!data || GlobalSize(data) < sizeof(METAFILEPICT)) return;
  METAFILEPICT mp;
  std::memcpy(&mp, GlobalLock(data), sizeof mp);
  GlobalUnlock(data);
  // The picture's own origin is the view's top left, wherever the port has put the view.
  POINT topLeft{0, 0};
  LPtoDP(dc, &topLeft, 1);
  const int saved = SaveDC(dc);
  SetMapMode(dc, mp.mm);
  SetWindowOrg(dc, 0, 0);
  SetViewportOrg(dc, topLeft.x, topLeft.y);
  if (mp.mm == MM_ISOTROPIC || mp.mm == MM_ANISOTROPIC) {
    const SIZE viewport = PictureViewport(dc, mp, width, height);
    // A picture that no whole scale fits is not drawn: its viewport would be empty.
    if (viewport.cx == 0 || viewport.cy == 0) {
      RestoreDC(dc, saved);
      return;
    }
    // The window extent first takes the viewport's, so that the isotropic mode keeps the
    // whole viewport for the extent that the picture's own records then set.
    SetWindowExt(dc, viewport.cx, viewport.cy);
    SetViewportExt(dc, viewport.cx, viewport.cy);
  }
  PlayMetaFile(dc, HMETAFILE(mp.hMF));
  RestoreDC(dc, saved);
}

}  // namespace

void TClipboardView::DrawClipboard() {
  const HWND window = fOwlView ? fOwlView->fHWindow : nullptr;
  if (!window || !Focus() || !gDraw.dc) return;
  const int format = GetPriorityClipboardFormat(kViewerPriority, int(std::size(kViewerPriority)));
  if (!OpenClipboard(window)) return;
  const HDC dc = gDraw.dc;
  const int32_t width = fSize.h, height = fSize.v;
  // The view's window has no background of its own: what the clipboard held before goes.
  const RECT whole{0, 0, width, height};
  FillRect(dc, &whole, HBRUSH(GetStockObject(WHITE_BRUSH)));
  switch (format) {
    case 0: break;  // an empty clipboard
    case CF_BITMAP:
    case CF_DIB:
    case CF_DSPBITMAP: {
      HANDLE bitmap = GetClipboardData(UINT(format));
      BITMAP bm;
      if (bitmap && GetObject(bitmap, sizeof bm, &bm))
        skCopyBitsStretched(HBITMAP(bitmap), dc, 0, 0, width, height, 0, SRCCOPY, 0, 0, bm.bmWidth, bm.bmHeight);
      break;
    }
    case CF_OEMTEXT:
    case CF_DSPTEXT:
    case CF_TEXT: {
      HANDLE text = GetClipboardData(UINT(format));
      if (!text) break;
      const auto* bytes = static_cast<const char*>(GlobalLock(text));
      DrawLine(dc, bytes, int(strnlen(bytes, GlobalSize(text))));
      GlobalUnlock(text);
      break;
    }
    case CF_DSPMETAFILEPICT:
    case CF_METAFILEPICT: DrawMetafilePicture(dc, GetClipboardData(UINT(format)), width, height); break;
    case CF_DIF:
    case CF_OWNERDISPLAY:
    case CF_PALETTE:
    case CF_RIFF:
    case CF_SYLK:
    case CF_TIFF:
    case CF_WAVE: DrawLine(dc, kUnviewableClipboardText, int(std::strlen(kUnviewableClipboardText))); break;
    default: {
      // None of the viewer's formats: the clipboard's first format decides the text.
      char name[80];
      const UINT first = EnumClipboardFormats(0);
      const char* text = first && GetClipboardFormatName(first, name, int(sizeof name)) > 0
                             ? kUnviewableClipboardText
                             : kUnregisteredClipboardText;
      DrawLine(dc, text, int(std::strlen(text)));
    }
  }
  CloseClipboard();
}
