// TZeroMass: the world's fixed ground, body id 0. It never moves, is never selected or hit,
// has no mass properties of its own, and shows the coordinate axes through the world origin
// when asked. Its body coordinates are the world coordinates; fBox holds the world rectangle
// the window shows.
#pragma once

#include "world/mass.h"

constexpr int16_t kZeroMassRecord = 5205;

struct ShortRect {
  int16_t left, top, right, bottom;
};

class TZeroMass : public TMass {
 public:
  SK_CLASS_CHAIN(564, 440, 548, 547, 428, 427, 424, 423, 422, 421, 591, 590, 589, 257)
  void Initialize() override;
  void AddLinksAndRelay(TLink*, TLink*, TLinkChangeRecorder*) override {}
  int16_t CanRead(int16_t tag) override { return tag == kZeroMassRecord; }
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteObject(TTagWriter* writer, int16_t byReference) override;
  void WriteRecords(TTagWriter* writer) override;
  void EndRead(TTagReader*) override {}
  int16_t CountValues() override { return 0; }
  int16_t GetCommandState(int16_t command, int16_t* enabled, int16_t* checked) override;
  void DoObjectCommand(int16_t command, int16_t on) override;

  void LocalToWorld(ExtVector*) override {}
  void LocalToWorldPose(ExtTriple*) override {}
  void WorldToLocal(ExtVector*) override {}
  void WorldToLocalPose(ExtTriple*) override {}
  void BuildBodyToWorld() override { fBodyToWorldValid = 1; }
  void BuildWorldToBody() override { fWorldToBodyValid = 1; }
  void PrepareScreen(const TransformRecord& view) override;
  bool Vect2Inside(const ExtVector&) override { return false; }
  bool HitTest(SKPoint) override { return false; }
  bool HitHandle(SKPoint, int16_t*) override { return false; }

  virtual void SetShowAxes(int16_t on);
  virtual void SetViewSize(SKPoint size);

  int16_t fShowAxes = 0;
  ShortRect fViewRect{0, 0, 1024, 1024};
  int16_t fViewRectChanged = 1;
  int16_t fAxesDirty = 0;
  int16_t fHasXAxis = 0;
  int16_t fHasYAxis = 0;
  SKPoint fXAxis[2] = {};
  SKPoint fYAxis[2] = {};
};

TZeroMass* NewZeroMass();
void RegisterZeroMassClass();
