// Vector things: the world things that show arrows for their velocity, acceleration and the
// forces on them. TVectorThing holds the eleven vector slots (one entry per kind), TVectorMass
// adds what only bodies have (field and contact forces, gravity and custom fields in their
// single or pairwise form), TVectorPoint adapts the slots to points. The vector formulas are the
// first values of the thing's value-fields record 1600.
#pragma once

#include <cstdint>

#include "world/thing.h"
#include "world/vectorentry.h"
#include "world/vectorhandler.h"

using TVectorThingBase = TThing;

constexpr int16_t kThingVectorsRecord = 5251;
constexpr int16_t kMassVectorsRecord = 5252;
constexpr int16_t kPointVectorsRecord = 5253;
constexpr int16_t kNoVectorClass = 40529;

class TVectorThing : public TVectorThingBase {
 public:
  SK_CLASS(547, TVectorThingBase)
  ~TVectorThing() override;
  void Initialize() override;

  int16_t GetCommandState(int16_t command, int16_t* enabled, int16_t* checked) override;
  void DoObjectCommand(int16_t command, int16_t on) override;
  void LinkAdded(TLink* object) override;
  void LinkChanged(TLink* sender, int16_t code) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void ReadValues(TTagReader* reader, int16_t count) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteValues(TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  int16_t CountValues() override;
  // Every entry in kind order reads its values from the cursor, which stands at the thing's
  // first recorded value.
  void TellFrame(int16_t code, THistoryCursor* cursor) override;

  // The thing, then its vectors over it.
  void DrawSceneLayer(const SKRect& rect, uint8_t mode) override;
  virtual void DrawVectors(TVectorCanvas* canvas, uint8_t flags, bool frameShown);
  virtual void DrawVectorXor(TVectorCanvas* canvas, int16_t kind);
  virtual bool HitVectors(SKPoint mouse, int16_t* part);
  // The tracker that drags the vector part found by HitVectors; null when the thing has none.
  virtual TCommand* MakeVectorTracker(void*, TLink*, int16_t, const TrackerPress&) { return nullptr; }
  virtual int16_t CountVectorValues();
  virtual void FieldAdded(TLink*) {}
  virtual void FieldRemoved(TLink*) {}
  virtual void FieldChanged(TLink*) {}
  virtual void VectorSettingsChanged(int16_t code);
  virtual int16_t GetIDForVectors() { return 0; }
  virtual PString GetVectorEquation(int16_t kind, int16_t component, int16_t* dependsOnField,
                                    int16_t* settled);
  virtual bool GetVectorArrow(int16_t kind, ExtVector* vector);
  virtual TVector* GetVector(int16_t kind);
  // x, y and rotation velocity values; nulls for things without them.
  virtual void GetVelocityValues(TEquation* values[3]);
  virtual void SetFieldsSettled(int16_t flag) { fFieldsSettled = flag; }
  virtual void RequestVector(int16_t kind, int16_t on);
  virtual void SetVectorFromArrow(int16_t kind, const ExtVector& vector);
  virtual void SetVelocity(const ExtVector&) {}
  virtual void SwitchFieldVector(int16_t, int16_t, int16_t, int16_t) {}
  virtual TVector* NewVectorFor(int16_t kind);
  virtual TVector* NewEquationVector(int16_t kind);
  virtual TVector* NewContactVector(int16_t kind);
  virtual TVector* NewPairVector(int16_t kind);
  virtual TVector* NewVelocityVector(int16_t kind);
  virtual void RebuildVectors();
  virtual void ShowVector(int16_t kind, int16_t on, int16_t byRequest, int16_t code);
  virtual void DoAddVector(int16_t kind, TVector* entry);
  virtual void RemoveVector(int16_t kind);
  virtual void RemoveAllVectors(bool clearChoices, bool alsoRequested);
  virtual void FindVectorHandler();
  virtual void CheckFields();
  // After a vector record is read: finds the handler and the fields, and rebuilds the vectors
  // when any is shown.
  void VectorsRead(bool anyShown);
  virtual void IsVectorAvailable(int16_t, int16_t* available) { *available = 0; }
  virtual void MapFieldVector(int16_t*, int16_t* changed) { *changed = 0; }
  virtual bool HasVector(int16_t kind);
  virtual bool MarksZeroVectors() { return true; }
  virtual bool VelocityIsBuiltIn() { return false; }
  // The thing's place in world and window coordinates, and the conversion between them.
  ExtVector GetWorldPosition();
  SKPoint WorldToScreen(const ExtVector& v);

  TGlobalVectorHandler* fVectorHandler = nullptr;
  int16_t fVectorsOff = 0;
  int16_t fVectorCount = 0;
  TVector* fVectors[kVectorKinds] = {};
  int16_t fUsesFields = 0;
  int16_t fFieldsSettled = 0;
  int16_t fRebuildPending = 0;
  int16_t fVectorValueCount = 0;
  int16_t fShown[kVectorKinds] = {};
  int16_t fRequested[kVectorKinds] = {};
  int16_t fRequestKept[kVectorKinds] = {};
};

class TVectorMass : public TVectorThing {
 public:
  SK_CLASS(548, TVectorThing)
  void Initialize() override;
  int16_t GetCommandState(int16_t command, int16_t* enabled, int16_t* checked) override;
  void DoObjectCommand(int16_t command, int16_t on) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  bool HitVectors(SKPoint mouse, int16_t* part) override;
  // Hit part 1 drags a new velocity out of the body; hit parts 2, 3 and 4 drag the velocity's
  // head with both components, only x or only y; other parts make nothing.
  TCommand* MakeVectorTracker(void* view, TLink* world, int16_t part, const TrackerPress& press) override;
  // With the world's show-velocities option, a selected body shows its velocity in XOR.
  void DrawHandles(const SKRect& rect, int16_t from, int16_t to) override;
  virtual void DrawZeroVectorMark(TVectorCanvas* canvas);
  // The records a velocity drag changes: the body's velocity record 5254.
  void EachNewVelocityTag(TagRoutine routine, void* data) { routine(5254, data); }
  void EachVelocityTag(TagRoutine routine, void* data) { routine(5254, data); }
  void FieldAdded(TLink* field) override;
  void FieldRemoved(TLink* field) override;
  void FieldChanged(TLink* field) override;
  PString GetVectorEquation(int16_t kind, int16_t component, int16_t* dependsOnField,
                            int16_t* settled) override;
  void SwitchFieldVector(int16_t single, int16_t singleKind, int16_t pairKind, int16_t chosen) override;
  TVector* NewVectorFor(int16_t kind) override;
  void RemoveAllVectors(bool clearChoices, bool alsoRequested) override;
  void CheckFields() override;
  void IsVectorAvailable(int16_t kind, int16_t* available) override;
  void MapFieldVector(int16_t* kind, int16_t* changed) override;
  bool VelocityIsBuiltIn() override { return true; }
  virtual void MoveVector(int16_t from, int16_t to, int16_t chosen);

  int16_t fGravityShown = 0;
  int16_t fCustomShown = 0;
  int16_t fGravitySingle = 1;
  int16_t fCustomSingle = 1;

 private:
  bool KindInUse(int16_t kind) const;
};

class TVectorPoint : public TVectorThing {
 public:
  SK_CLASS(549, TVectorThing)
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  PString GetVectorEquation(int16_t kind, int16_t component, int16_t* dependsOnField,
                            int16_t* settled) override;
  TVector* NewVelocityVector(int16_t kind) override { return NewEquationVector(kind); }
  void RequestVector(int16_t, int16_t) override {}
  bool MarksZeroVectors() override { return false; }
};

// Whether a field acts on single bodies (or is not in effect, which counts as single).
bool FieldIsSingle(TLink* field);
