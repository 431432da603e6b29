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
  SK_CLASS(564, TMass)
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
  // Command 1076 shows or hides the axes; it makes no command object.
  TCommand* DoMenuCommand(int16_t command, int16_t* out) override;

  void LocalToWorld(ExtTriple*, int16_t) override {}
  void WorldToLocal(ExtTriple*, int16_t) override {}
  void BuildBodyToWorld() override { fBodyToWorldValid = 1; }
  void BuildWorldToBody() override { fWorldToBodyValid = 1; }
  void PrepareScreen(const TransformRecord& view) override;
  bool Vect2Inside(const ExtVector&) override { return false; }
  bool HitTest(SKPoint) override { return false; }
  bool HitHandle(SKPoint, int16_t*) override { return false; }
  bool InRect(const SKRect&) override { return false; }
  bool CanBeDragged() override { return false; }
  bool IsSelectable() override { return false; }
  bool IsSelected() override { return false; }
  bool HasMark1() override { return false; }
  bool HasMark2() override { return false; }
  void SetSelected(int16_t, int16_t) override { fDrawState = 0; }
  void SetMark1(int16_t) override { fDrawState = 0; }
  void SetMark2(int16_t) override { fDrawState = 0; }
  void ClearMarks() override { fDrawState = 0; }
  void SetMarks(int16_t, int16_t, int16_t) override {}
  void DrawTrail(const SKRect&, int16_t) override {}
  void DrawHandles(const SKRect&, int16_t, int16_t) override {}
  void DrawSceneLayer(const SKRect& rect, uint8_t mode) override;
  void DrawPointLink(TPoint* point, int16_t outside) override;

  virtual void SetShowAxes(int16_t on);
  // The size of the world's window: h in the low word, v in the high word.
  void SetViewSize(int32_t size) override;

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
