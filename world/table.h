// TTable: a world object holding rows of Extended numbers; the vertex table of a polygon body
// (one row (x, y) per vertex, in body coordinates). Record 1701 carries it to the engine and
// into documents.
#pragma once

#include "toolbox/ext_geometry.h"
#include "world/link.h"

constexpr int16_t kTableRecord = 1701;

class TTable : public TLink {
 public:
  SK_CLASS(543, TLink)
  ~TTable() override;
  void Initialize() override;

  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;

  virtual int16_t CountPoints() { return fRows; }
  // Rows are numbered from 1; a row outside the table fails with -25002 (no such row).
  virtual void SetPoint(int16_t i, const ExtVector& v);
  virtual int16_t AppendPoint(const ExtVector& v);
  // Refused on an empty table (failure -25002).
  virtual ExtVector RemoveLastPoint();
  virtual ExtVector GetPoint(int16_t i);
  // The even-odd rule with a ray in +x, without division; fewer than three rows hold nothing.
  virtual bool PointInside(const ExtVector& p);

  int16_t fColumns = 0;
  int16_t fRows = 0;
  TDynamicArray* fValues = nullptr;
};

TTable* NewTable();
// Registers "TTable" 'tabl'.
void RegisterTableClasses();
