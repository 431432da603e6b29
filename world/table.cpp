/*
 * Keeps polygon vertices as one flat, one-based array of numbers, with row i at elements 2i-1 (x)
 * and 2i (y). The row count is held apart from the array's own count, so the editing methods
 * change both together and the accessors check the array before touching it. Reading a record
 * replaces the whole content, and writing walks the rows in order.
 */
#include "world/table.h"

#include <cmath>
#include <new>

namespace {
Extended ValueAt(TDynamicArray* a, int32_t k) {
  Extended x = 0;
  ArrayGetElements(k, &x, 1, a);
  return x;
}
}  // namespace

TTable::~TTable() { fValues = ::FreeObject(fValues); }

void TTable::Initialize() {
  fValues = nullptr;
  TLink::Initialize();
  fValues = new (std::nothrow) TDynamicArray();
  FailIfNull(fValues);
  // Elements are whole Extended values in memory; the wire forms carry their 10-byte image.
  ArrayInit(0, static_cast<int16_t>(sizeof(Extended)), fValues);
}

void TTable::SetPoint(int16_t i, const ExtVector& v) {
  if (i < 1 || i > fRows || fValues->fCount < 2 * i) RaiseFailure(kBadBinaryData, 0);
  Extended xy[2] = {v.x, v.y};
  ArraySetElements(2 * i - 1, xy, 2, fValues);
}

int16_t TTable::AppendPoint(const ExtVector& v) {
  // The row count is 16 bits wide, so row 32768 is refused before the array grows; otherwise the
  // two would disagree.
  if (fRows == INT16_MAX) RaiseFailure(kMemFullErr, 0);
  Extended xy[2] = {v.x, v.y};
  ArrayInsertElements(fValues->fCount + 1, xy, 2, fValues);
  return ++fRows;
}

ExtVector TTable::RemoveLastPoint() {
  if (fRows < 1 || fValues->fCount < 2) RaiseFailure(kBadBinaryData, 0);
  int32_t n = fValues->fCount;
  ExtVector v{ValueAt(fValues, n - 1), ValueAt(fValues, n)};
  ArrayDeleteElements(n - 1, 2, fValues);
  --fRows;
  return v;
}

ExtVector TTable::GetPoint(int16_t i) {
  if (i < 1 || fValues->fCount < 2 * i) RaiseFailure(kBadBinaryData, 0);
  return ExtVector{ValueAt(fValues, 2 * i - 1), ValueAt(fValues, 2 * i)};
}

// Each vertex gets a code from 0 to 7: bit 0 says it lies above p, and the rest rises from 0 to 6
// as it goes from right to left. An edge counts when it meets the ray to the right of p.
bool TTable::PointInside(const ExtVector& p) {
  int16_t n = fRows;
  if (n < 3 || fValues->fCount < 2 * n) return false;
  struct End {
    int code;
    Extended ax, ay;
  };
  std::vector<End> ends(static_cast<size_t>(n) + 1);
  for (int16_t i = 1; i <= n; ++i) {
    ExtVector v = GetPoint(i);
    Extended dx = v.x - p.x, dy = v.y - p.y;
    Extended ax = std::fabs(dx), ay = std::fabs(dy);
    int code = dy > 0 ? 1 : 0;
    if (dx >= 0)
      code += ax < ay ? 2 : 0;
    else
      code += ax < ay ? 4 : 6;
    ends[static_cast<size_t>(i)] = End{code, ax, ay};
  }
  auto counts = [&](int i, int j) {
    const End& a = ends[static_cast<size_t>(i)];
    const End& b = ends[static_cast<size_t>(j)];
    // A vertex level with p counts as below, so a ray through a shared vertex is not counted
    // twice.
    if ((a.code & 1) == (b.code & 1)) return false;
    int s = a.code + b.code;
    if (s < 7) return true;
    if (s > 7) return false;
    // Only the sum 7 leaves the side open. With p at the origin, (-1,2) has code 5 and (1,-3) code
    // 2; 1*3 < 1*2 fails, as the edge crosses at x = -0.2.
    const End& h = a.code > b.code ? a : b;
    const End& l = a.code > b.code ? b : a;
    return h.ax * l.ay < l.ax * h.ay;
  };
  int crossings = counts(n, 1) ? 1 : 0;
  for (int i = 2; i <= n; ++i)
    if (counts(i - 1, i)) ++crossings;
  return (crossings & 1) != 0;
}

int16_t TTable::ReadRecord(TTagReader* reader, int16_t tag) {
  if (tag != kTableRecord) return TLink::ReadRecord(reader, tag);
  ArrayDeleteElements(1, fValues->fCount, fValues);
  // The count stays 0 until every value is in, so a failed read leaves no rows.
  fRows = 0;
  int16_t columns = reader->ReadShort();
  int16_t rows = reader->ReadShort();
  // Every row the tables of this program hold is a point: two numbers.
  if (columns < 0 || rows < 0 || (rows > 0 && columns != 2)) RaiseFailure(kBadBinaryData, 0);
  fColumns = columns;
  // Widened because 2 * 32767 does not fit 16 bits.
  for (int32_t k = 0; k < static_cast<int32_t>(columns) * rows; ++k) {
    Extended x = reader->ReadExtended();
    ArrayInsertElements(fValues->fCount + 1, &x, 1, fValues);
  }
  fRows = rows;
  return 1;
}

void TTable::WriteRecord(int16_t tag, TTagWriter* writer) {
  if (tag != kTableRecord) {
    TLink::WriteRecord(tag, writer);
    return;
  }
  // Every row holds two numbers; a table built in code (columns still 0) says so, or its
  // values would be lost.
  int16_t columns = fRows > 0 ? 2 : fColumns;
  writer->WriteShort(columns);
  writer->WriteShort(fRows);
  int32_t k = 1;
  for (int16_t r = 0; r < fRows; ++r) {
    for (int16_t c = 0; c < columns; ++c) writer->WriteExtended(ValueAt(fValues, k++));
    writer->EndLine();
  }
}

void TTable::WriteRecords(TTagWriter* writer) {
  writer->WriteTag(kTableRecord, this);
  TLink::WriteRecords(writer);
}

TTable* NewTable() {
  return InitializeOrFree(new (std::nothrow) TTable(), [](TTable& x) { x.Initialize(); });
}

void RegisterTableClasses() {
  skRegisterClass(PString("TTable"), MakeFourCharCode("tabl"), TTable::kClassId,
                  []() -> NonAbstractObject* { return new (std::nothrow) TTable(); }, sizeof(TTable));
}
