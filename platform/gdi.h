// Drawing: device contexts, pens, brushes, fonts, bitmaps, regions and metafiles, with the old
// pixel rules (end pixel of LineTo left out, right and bottom edges of shapes left out, 16 ROP2
// modes and ternary raster operations bit-exact on RGB32 images).
#pragma once

#include "platform/platform_types.h"

#include <cstddef>
#include <string>
#include <vector>

class QImage;

namespace plat {

// ROP2 drawing modes.
enum : int {
  R2_BLACK = 1, R2_NOTMERGEPEN, R2_MASKNOTPEN, R2_NOTCOPYPEN, R2_MASKPENNOT, R2_NOT, R2_XORPEN,
  R2_NOTMASKPEN, R2_MASKPEN, R2_NOTXORPEN, R2_NOP, R2_MERGENOTPEN, R2_COPYPEN, R2_MERGEPENNOT,
  R2_MERGEPEN, R2_WHITE
};

// Ternary raster operations (truth table in bits 16..23, index (P << 2) | (S << 1) | D).
constexpr DWORD SRCCOPY = 0x00CC0020, SRCPAINT = 0x00EE0086, SRCAND = 0x008800C6,
                SRCINVERT = 0x00660046, SRCERASE = 0x00440328, NOTSRCCOPY = 0x00330008,
                NOTSRCERASE = 0x001100A6, MERGECOPY = 0x00C000CA, MERGEPAINT = 0x00BB0226,
                PATCOPY = 0x00F00021, PATPAINT = 0x00FB0A09, PATINVERT = 0x005A0049,
                DSTINVERT = 0x00550009, BLACKNESS = 0x00000042, WHITENESS = 0x00FF0062,
                SRCXNOR = 0x00990066;

enum : int { PS_SOLID = 0, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_NULL, PS_INSIDEFRAME };
enum : int { BS_SOLID = 0, BS_NULL = 1, BS_HOLLOW = 1, BS_HATCHED = 2, BS_PATTERN = 3 };
enum : int {
  WHITE_BRUSH = 0, LTGRAY_BRUSH, GRAY_BRUSH, DKGRAY_BRUSH, BLACK_BRUSH, NULL_BRUSH,
  HOLLOW_BRUSH = NULL_BRUSH, WHITE_PEN, BLACK_PEN, NULL_PEN, OEM_FIXED_FONT = 10, ANSI_FIXED_FONT,
  ANSI_VAR_FONT, SYSTEM_FONT, DEVICE_DEFAULT_FONT, DEFAULT_PALETTE, SYSTEM_FIXED_FONT
};
enum : int { TRANSPARENT = 1, OPAQUE = 2 };
enum : int {
  MM_TEXT = 1, MM_LOMETRIC, MM_HIMETRIC, MM_LOENGLISH, MM_HIENGLISH, MM_TWIPS, MM_ISOTROPIC,
  MM_ANISOTROPIC
};
// Region answers and combine modes.
enum : int { ERROR = 0, NULLREGION = 1, SIMPLEREGION = 2, COMPLEXREGION = 3 };
enum : int { RGN_AND = 1, RGN_OR, RGN_XOR, RGN_DIFF, RGN_COPY };
// Text alignment.
enum : UINT {
  TA_NOUPDATECP = 0, TA_UPDATECP = 1, TA_LEFT = 0, TA_RIGHT = 2, TA_CENTER = 6, TA_TOP = 0,
  TA_BOTTOM = 8, TA_BASELINE = 24
};
// DrawText flags.
enum : UINT {
  DT_TOP = 0, DT_LEFT = 0, DT_CENTER = 1, DT_RIGHT = 2, DT_VCENTER = 4, DT_BOTTOM = 8,
  DT_WORDBREAK = 0x10, DT_SINGLELINE = 0x20, DT_EXPANDTABS = 0x40, DT_TABSTOP = 0x80,
  DT_NOCLIP = 0x100, DT_EXTERNALLEADING = 0x200, DT_CALCRECT = 0x400, DT_NOPREFIX = 0x800
};
// GetDeviceCaps indexes.
// HORZSIZE and VERTSIZE: the surface's size in millimetres.
enum : int { HORZSIZE = 4, VERTSIZE = 6, HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14, LOGPIXELSX = 88, LOGPIXELSY = 90 };
enum : int { FW_NORMAL = 400, FW_BOLD = 700 };

struct LOGPEN {
  UINT lopnStyle = PS_SOLID;
  POINT lopnWidth;
  COLORREF lopnColor = 0;
};
struct LOGBRUSH {
  UINT lbStyle = BS_SOLID;
  COLORREF lbColor = 0;
  intptr_t lbHatch = 0;  // the pattern bitmap for BS_PATTERN
};
// The 50-byte font description (lfFaceName NUL-terminated, 32 bytes).
struct LOGFONT {
  int16_t lfHeight = 0, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 0;
  uint8_t lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 0, lfOutPrecision = 0,
          lfClipPrecision = 0, lfQuality = 0, lfPitchAndFamily = 0;
  char lfFaceName[32] = {};
};
static_assert(sizeof(LOGFONT) == 50);
struct TEXTMETRIC {
  int tmHeight = 0, tmAscent = 0, tmDescent = 0, tmInternalLeading = 0, tmExternalLeading = 0,
      tmAveCharWidth = 0, tmMaxCharWidth = 0, tmWeight = 0;
  uint8_t tmItalic = 0, tmUnderlined = 0;
};
struct BITMAP {
  int bmType = 0, bmWidth = 0, bmHeight = 0, bmWidthBytes = 0;
  BYTE bmPlanes = 1, bmBitsPixel = 1;
};
// The clipboard's metafile picture record (8 bytes on every wire form).
struct METAFILEPICT {
  int16_t mm = 0, xExt = 0, yExt = 0;
  uint16_t hMF = 0;
};
static_assert(sizeof(METAFILEPICT) == 8);

// Device contexts.
HDC GetDC(HWND hwnd);  // 0: the screen
int ReleaseDC(HWND hwnd, HDC hdc);
HDC CreateCompatibleDC(HDC hdc);  // starts with a 1 by 1 monochrome bitmap
BOOL DeleteDC(HDC hdc);
int SaveDC(HDC hdc);
BOOL RestoreDC(HDC hdc, int saved);  // negative: relative to the latest
int GetDeviceCaps(HDC hdc, int index);

// Objects.
HGDIOBJ GetStockObject(int index);
HGDIOBJ SelectObject(HDC hdc, HGDIOBJ obj);  // a region answers its region type
BOOL DeleteObject(HGDIOBJ obj);              // stock objects are never freed
bool IsGdiObject(HGDIOBJ obj);
HPEN CreatePen(int style, int width, COLORREF color);
HPEN CreatePenIndirect(const LOGPEN* lp);
HBRUSH CreateSolidBrush(COLORREF color);
HBRUSH CreatePatternBrush(HBITMAP bitmap);  // first 8 by 8 pixels of the bitmap
HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
HFONT CreateFontIndirect(const LOGFONT* lf);
int GetObject(HGDIOBJ obj, int size, void* out);  // LOGPEN, LOGBRUSH, LOGFONT or BITMAP
COLORREF GetNearestColor(HDC hdc, COLORREF color);

// Bitmaps. Colour bitmaps are RGB32; monochrome ones hold black and white only.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
HBITMAP CreateCompatibleBitmap(HDC hdc, int width, int height);
HBITMAP CreateBitmapFromImage(const QImage& image, bool monochrome);
const QImage* BitmapImage(HBITMAP bitmap);  // the layer's pixels, for tests and the clipboard

// DC attributes.
int SetROP2(HDC hdc, int mode);
int GetROP2(HDC hdc);
int SetBkMode(HDC hdc, int mode);
int GetBkMode(HDC hdc);
COLORREF SetBkColor(HDC hdc, COLORREF c);
COLORREF GetBkColor(HDC hdc);
COLORREF SetTextColor(HDC hdc, COLORREF c);
COLORREF GetTextColor(HDC hdc);
UINT SetTextAlign(HDC hdc, UINT align);
UINT GetTextAlign(HDC hdc);
HGDIOBJ GetCurrentObject(HDC hdc, int kind);  // 1 pen, 2 brush, 6 font, 7 bitmap
enum : int { OBJ_PEN = 1, OBJ_BRUSH = 2, OBJ_FONT = 6, OBJ_BITMAP = 7 };

// Mapping: device = (logical - window origin) * viewport extent / window extent + viewport origin.
int SetMapMode(HDC hdc, int mode);
int GetMapMode(HDC hdc);
POINT SetWindowOrg(HDC hdc, int x, int y);
POINT GetWindowOrg(HDC hdc);
SIZE SetWindowExt(HDC hdc, int x, int y);
SIZE GetWindowExt(HDC hdc);
POINT SetViewportOrg(HDC hdc, int x, int y);
POINT GetViewportOrg(HDC hdc);
SIZE SetViewportExt(HDC hdc, int x, int y);
SIZE GetViewportExt(HDC hdc);
BOOL LPtoDP(HDC hdc, POINT* pts, int n);
BOOL DPtoLP(HDC hdc, POINT* pts, int n);

// Clipping: regions in device coordinates.
int SelectClipRgn(HDC hdc, HRGN rgn);  // 0 removes the clip region
int IntersectClipRect(HDC hdc, int l, int t, int r, int b);
int GetClipBox(HDC hdc, RECT* r);
BOOL PtVisible(HDC hdc, int x, int y);

// Drawing.
POINT MoveTo(HDC hdc, int x, int y);
POINT GetCurrentPosition(HDC hdc);
BOOL LineTo(HDC hdc, int x, int y);
BOOL Polyline(HDC hdc, const POINT* pts, int n);
BOOL Polygon(HDC hdc, const POINT* pts, int n);
BOOL Rectangle(HDC hdc, int l, int t, int r, int b);
BOOL Ellipse(HDC hdc, int l, int t, int r, int b);
BOOL RoundRect(HDC hdc, int l, int t, int r, int b, int cornerW, int cornerH);
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF c);  // not a ROP2 operation
COLORREF GetPixel(HDC hdc, int x, int y);              // 0xFFFFFFFF outside the surface
int FillRect(HDC hdc, const RECT* r, HBRUSH brush);
int FrameRect(HDC hdc, const RECT* r, HBRUSH brush);
void InvertRect(HDC hdc, const RECT* r);
BOOL PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
BOOL BitBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, DWORD rop);
BOOL StretchBlt(HDC dst, int x, int y, int w, int h, HDC src, int sx, int sy, int sw, int sh,
                DWORD rop);
POINT SetBrushOrg(HDC hdc, int x, int y);

// Text.
BOOL TextOut(HDC hdc, int x, int y, const char* text, int n);  // Windows-1252 bytes
DWORD GetTextExtent(HDC hdc, const char* text, int n);        // width low word, height high
BOOL GetTextExtentPoint(HDC hdc, const char* text, int n, SIZE* out);
BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* tm);
int DrawText(HDC hdc, const char* text, int n, RECT* r, UINT format);  // answers the height

// Regions (logical coordinates when drawn, device coordinates when clipping).
HRGN CreateRectRgn(int l, int t, int r, int b);
HRGN CreateRectRgnIndirect(const RECT* r);
HRGN CreateEllipticRgn(int l, int t, int r, int b);
HRGN CreateEllipticRgnIndirect(const RECT* r);
HRGN CreateRoundRectRgn(int l, int t, int r, int b, int cornerW, int cornerH);
HRGN CreatePolygonRgn(const POINT* pts, int n, int fillMode);
void SetRectRgn(HRGN rgn, int l, int t, int r, int b);
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
int OffsetRgn(HRGN rgn, int dx, int dy);
int GetRgnBox(HRGN rgn, RECT* r);
BOOL PtInRegion(HRGN rgn, int x, int y);
BOOL RectInRegion(HRGN rgn, const RECT* r);
BOOL EqualRgn(HRGN a, HRGN b);
BOOL FillRgn(HDC hdc, HRGN rgn, HBRUSH brush);
BOOL PaintRgn(HDC hdc, HRGN rgn);
BOOL InvertRgn(HDC hdc, HRGN rgn);
BOOL FrameRgn(HDC hdc, HRGN rgn, HBRUSH brush, int w, int h);
enum : int { ALTERNATE = 1, WINDING = 2 };

// Icons: an AND mask and an XOR image, 32 by 32 as the program draws them.
HICON CreateIconFromImage(const QImage& image);  // transparent where alpha < 128
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon);
BOOL DestroyIcon(HICON icon);

// Metafiles. The bits are the standard metafile records: an 18-byte header, then records of
// a 32-bit size in words, a 16-bit function and 16-bit parameters, ending with a 3-word record.
HDC CreateMetaFile(const char* path);  // null: a memory metafile
HMETAFILE CloseMetaFile(HDC hdc);
HMETAFILE GetMetaFile(const char* path);  // 0 when missing or not a valid metafile
HMETAFILE CopyMetaFile(HMETAFILE mf, const char* path);
BOOL DeleteMetaFile(HMETAFILE mf);
BOOL PlayMetaFile(HDC hdc, HMETAFILE mf);  // FALSE for records that do not fit their bits
std::vector<uint8_t> GetMetaFileBits(HMETAFILE mf);
HMETAFILE SetMetaFileBits(const std::vector<uint8_t>& bits);  // 0 when not a valid metafile
bool IsMetaFileDC(HDC hdc);

// Test and platform access: the pixels a DC draws into and their mapping.
const QImage* DCImage(HDC hdc);

}  // namespace plat
