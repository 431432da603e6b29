// TThing: the base of every object with a place in world coordinates. It adds a colour, the
// two tracking flags (a dot at every drawn position and a trail line), the name label, the
// coordinate operations the subclasses fill in, grid and angle snapping, and record 5004.
// A plain thing has no pose: it answers the origin and the identity.
#pragma once

#include "toolbox/ext_geometry.h"
#include "world/drawlink.h"

constexpr int16_t kThingRecord = 5004;
// The window position of an object without one.
constexpr SKPoint kNoPosition = MakeSKPoint(32767, 32767);

class TThing : public TSingleStyleLink {
 public:
  SK_CLASS(428, TSingleStyleLink)
  void Initialize() override;

  int16_t GetBooleanProperty(FourCharCode code, int16_t* value, int16_t* enabled) override;
  void SetBooleanProperty(FourCharCode code, int16_t value) override;
  int16_t GetColorProperty(FourCharCode code, SKColor* color, int16_t* enabled) override;
  void SetColorProperty(FourCharCode code, const SKColor& color) override;
  int16_t ReadRecord(TTagReader* reader, int16_t tag) override;
  void WriteRecord(int16_t tag, TTagWriter* writer) override;
  void WriteRecords(TTagWriter* writer) override;
  void DoToProperty(FourCharCode code, int16_t* handled, TagRoutine routine, void* data) override;
  void SetName(const PString& name) override;
  SKPoint GetQDPos() override { return kNoPosition; }
  void DrawSceneLayer(const SKRect& rect, uint8_t mode) override;
  void DrawTrail(const SKRect& rect, int16_t mode) override;
  bool IsThing() override { return true; }

  virtual void SetWorldPose(const ExtTriple&) {}
  virtual void MoveWorldBy(const ExtVector&) {}
  virtual void ShapeChanged(int16_t) {}
  // withAngle 0: out is a vector (x, y); else a pose (x, y, angle).
  virtual void GetWorldPose(ExtTriple* out, int16_t withAngle);
  virtual void LocalToWorld(ExtTriple*, int16_t) {}
  virtual void WorldToLocal(ExtTriple*, int16_t) {}
  virtual void ScreenToLocal(SKPoint point, ExtTriple* out, int16_t withAngle);
  virtual void GetBodyToWorld(TransformRecord* out) { *out = kIdentityTransform; }
  virtual void GetWorldToBody(TransformRecord* out) { *out = kIdentityTransform; }
  virtual void GetScreenToBody(TransformRecord*) {}
  virtual void BuildBodyToWorld() {}
  virtual void PoseChanged() { ViewChanged(); }
  virtual void Draw(const SKRect&, uint8_t) {}
  virtual void DrawTrack(const SKRect& rect, uint8_t mode);
  virtual void PrepareScreen(const TransformRecord&) {}
  virtual void ViewChanged() {}
  virtual bool GetScreenBox(ExtVector* topLeft, ExtVector* bottomRight);
  virtual ExtVector GetBoxSize() { return kZeroVector; }
  virtual void LocalToQD(const ExtVector& v, SKPoint* out);
  virtual void SnapPosition(ExtVector* v);
  virtual void SetAngle(Extended) {}
  virtual Extended GetAngle() { return 0; }
  virtual ExtVector GetOriginScreen() { return kZeroVector; }
  virtual void GetWorldBounds(ExtVector* first, ExtVector* second);
  virtual void GetBodyToScreen(TransformRecord*) {}
  virtual void PrepareFill(uint8_t mode);
  virtual void SetViewSize(int32_t) {}
  // Attaching to the body under a place (the world's AttachPointAt): whether the thing asks
  // for the body under it (one that does not goes to the ground), the place it reports (false:
  // it has none and is never attached), the bodies it must not be attached to, the body it is
  // attached to now, and the place it is told once attached.
  virtual bool AttachesToBodyUnder() { return false; }
  virtual bool ReportAttachPlace(ExtTriple*) { return false; }
  virtual bool ExcludesBody(TLink*) { return false; }
  virtual TLink* AttachedBody() { return nullptr; }
  virtual void AttachAtPlace(const ExtTriple&) {}

  void SnapWorldPoint(ExtVector* v);
  void SnapAngle(Extended* a);
  void WorldToQD(const ExtVector& v, SKPoint* out);
  void DrawName(const SKRect& rect);

  int16_t fTrack = 0;
  int16_t fTrail = 0;
  SKPoint fLastTrailPos = kNoPosition;
  SKColor fColor;
  int16_t fColorIsBlack = 0;
};

void SetThingColor(TThing* thing, const SKColor& color);
